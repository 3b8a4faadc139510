// The dashboard's figures, side by side in one run, under the X display in
// $DISPLAY (scripts/bench.d/50-dashboard gives it one of its own):
//
//  1. start-up with a remembered sign-in to the full board drawn (12 rows,
//     100 shortcuts of the three kinds, every favicon answered by a local
//     server), next to the bare GTK + WebKitGTK window, both measured from
//     exec to the last drawing on the screen by screen_settle;
//  2. a shortcut written to the embedded backend by a second process to the
//     board showing it: the DOM change and the next frame, in the page;
//  3. PSS of the app with its web and network processes on the full board
//     (without automation), next to the bare window's at the same moments
//     (started beside it, so both share the machine's libraries alike),
//     and what the account screens still hold once
//     the board is up (signed in through the screen vs. a remembered start,
//     both under automation);
//  4. growth in the database: the remembered start with 10,000 shortcuts in
//     the database (the board's 100 and 9,900 of another account) next to
//     the start with the board's 100 alone;
//  5. growth on the board, 5,000 shortcuts on one account: the remembered
//     start to all drawn, PSS after drawing, one add to drawn, a context
//     menu opening, PSS after 300 further writes.
//
// "All drawn" means every shortcut in the DOM and every icon in the window
// shown: the board asks for a website's icon only once its shortcut comes
// near the visible part of its group's line, so a start no longer waits for
// the icons of shortcuts scrolled out of sight. Which icons are in the window
// is read once under automation, after the remembered sign-in (the same
// window size as the measured starts); a start's flag file then appears once
// the favicon server was asked for each of those sites. On the 100 board
// every shortcut is in the window, so its figure means what it always meant:
// every favicon answered.
//
// The board's folders and files exist (under the run's temporary folder), as
// on a user's machine, so that none is drawn dimmed as missing;
// BENCH_MISSING_PATHS=1 points them at paths that do not exist instead.
//
// The app measured is a build of its own (build/bench-dashboard, the app
// target only) whose interface asks the local favicon server of this run:
// the favicon service's base address is compiled in, and the server listens
// on a port free at the time. Only the interface is rebuilt when that port
// changes. Figures go to standard output; nothing here is asserted.
//
//   node bench/dashboard_bench.mjs      (env: ORVANTI_ROOT, BENCH_START_RUNS=9, BENCH_WRITE_RUNS=40,
//     BENCH_BIG_RUNS=3 (starts of the 5,000 board), BENCH_BIG_WRITES=300,
//     BENCH_PARTS=start,write,memory,database,board (the sections to run), BENCH_MISSING_PATHS)
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { closeWindow, processesUsing, repoRoot, startApp, tempDir, removeDir } from '../e2e/lib/app.mjs';
import { waitFor } from '../e2e/lib/page.mjs';
import { faviconServer, openHarness, secondaryClick, shortcutFields, signIn, userFields, waitForBoard } from '../e2e/lib/dashboard.mjs';

const START_RUNS = Number(process.env.BENCH_START_RUNS || 9);
const WRITE_RUNS = Number(process.env.BENCH_WRITE_RUNS || 40);
const BIG_RUNS = Number(process.env.BENCH_BIG_RUNS || 3);
const BIG_WRITES = Number(process.env.BENCH_BIG_WRITES || 300);
const MISSING_PATHS = process.env.BENCH_MISSING_PATHS === '1';
// Where the board's folders and files are: made under the run's temporary folder in main().
let benchHome = '/home/bench';
const PARTS = new Set((process.env.BENCH_PARTS || 'start,write,memory,database,board').split(','));
const BIG_TOTAL = 5000;
const OTHERS_TOTAL = 9900;
const release = join(repoRoot, 'build', 'release', 'bin');
const bare = join(release, 'host_bare_window');
const settle = join(release, 'screen_settle');
const tree = join(repoRoot, 'build', 'bench-dashboard');
const app = join(tree, 'bin', 'orvanti');
// The settings dialog's "Look up missing icons with an online service".
const ICON_SERVICE_ON = "localStorage.setItem('iconService', 'on')";
const EMAIL = 'bench.board@example.com';
const PASSWORD = 'bench-board-pass';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const ms = (x) => `${x.toFixed(1)} ms`;
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
const now = () => performance.timeOrigin + performance.now();

function run(cmd, args, options = {}) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', maxBuffer: 64 << 20, ...options });
  if (r.status !== 0) {
    throw new Error(`${cmd} ${args.join(' ')} failed (${r.status ?? r.signal}):\n${(r.stdout + r.stderr).slice(-3000)}`);
  }
  return r.stdout;
}

/** The app target of build/bench-dashboard, its interface asking `base` for favicons. */
function buildApp(base) {
  if (!existsSync(join(tree, 'CMakeCache.txt'))) {
    run('cmake', ['-S', repoRoot, '-B', tree, '-DCMAKE_BUILD_TYPE=Release', '-DORVANTI_BUILD_TESTS=OFF',
      '-DORVANTI_BUILD_BENCH=OFF', `-DORVANTI_UI_BUILD_DIR=${join(tree, 'ui')}`]);
  }
  // The base address is not among the interface's inputs: a changed one
  // needs the interface built again.
  const baseFile = join(tree, 'favicon-base.txt');
  if (!existsSync(baseFile) || readFileSync(baseFile, 'utf8') !== base) {
    rmSync(join(tree, 'ui-build.stamp'), { force: true });
    writeFileSync(baseFile, base);
  }
  const started = Date.now();
  run('cmake', ['--build', tree, '--target', 'orvanti', '-j4'], { env: { ...process.env, ORVANTI_FAVICON_BASE: base } });
  console.log(`bench app built in ${((Date.now() - started) / 1000).toFixed(0)} s (${tree}, favicons from ${base})`);
}

/** Makes the folder or file a shortcut of `kind` points at, unless the run wants missing paths. */
function makePath(kind, path) {
  if (MISSING_PATHS || kind === 'links') return;
  if (kind === 'folders') mkdirSync(path, { recursive: true });
  else writeFileSync(path, '');
}

/**
 * Shortcuts of one account, 40% websites (each a site of its own), 30%
 * folders, 30% files of ten types, spread over the twelve rows; the writes
 * go in batches, each a commit of its own.
 */
async function writeShortcuts(backend, uid, count, prefix = '') {
  const base = Date.now() - 3600000;
  const exts = ['pdf', 'docx', 'xlsx', 'txt', 'png', 'zip', 'mp3', 'mp4', 'pptx', 'csv'];
  const links = Math.round(count * 0.4);
  const folders = Math.round(count * 0.3);
  const kinds = [['links', links], ['folders', folders], ['archivos', count - links - folders]];
  const writes = [];
  let n = 0;
  for (const [kind, many] of kinds) {
    for (let i = 0; i < many; i++, n++) {
      // Each website its own origin on which nothing listens: the host finds
      // no icon there, and the board asks the service (its switch is on).
      const url = kind === 'links' ? `http://127.${prefix ? 1 : 0}.${Math.floor(i / 250)}.${(i % 250) + 1}:9/` : kind === 'folders' ? `${benchHome}/${prefix}folder ${i}` : `${benchHome}/${prefix}file${i}.${exts[i % exts.length]}`;
      makePath(kind, url);
      writes.push({ kind, shortcut: { uid, slot: n % 12, label: `${prefix}${kind} ${i}`, url, date: new Date(base + n * 1000) } });
    }
  }
  const ids = { links: [], folders: [], archivos: [] };
  // The favicon server's query (decoded) for each website's label.
  const queries = new Map(writes.filter((w) => w.kind === 'links').map((w) => [w.shortcut.label, `sz=64&domain_url=${new URL(w.shortcut.url).origin}`]));
  for (let i = 0; i < writes.length; i += 200) {
    const batch = writes.slice(i, i + 200);
    const done = await Promise.all(batch.map((w) => backend.writeShortcut(w.kind, w.shortcut)));
    batch.forEach((w, k) => ids[w.kind].push(done[k]));
  }
  return { links, total: n, ids, queries };
}

/** An account with its user document (the starting template, Spanish) and `count` shortcuts. */
async function seedBoard(dataDir, count = 100, email = EMAIL) {
  const backend = await openHarness(dataDir);
  try {
    const { uid } = await backend.createUser(email, PASSWORD);
    await backend.set(`users/${uid}`, userFields({ nombre: 'Bench', apellido: 'Board', lang: 'es' }));
    return await writeShortcuts(backend, uid, count);
  } finally {
    await backend.close();
  }
}

/** Every shortcut drawn, and every icon in the window shown. */
const boardComplete = (total) => (rows) => {
  if (rows.length !== 12) return false;
  const all = rows.flatMap((r) => [...r.links, ...r.carpetas, ...r.archivos]);
  return all.length === total && all.every((s) => s.loaded || !s.inView);
};


/** Per process of this data directory: {pid, name, pss, rss, anon} in KiB (the driver left out). */
function memoryOf(dataDir, except = []) {
  const out = [];
  for (const line of processesUsing(dataDir, except)) {
    const pid = Number(line.split(' ')[0]);
    try {
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      if (['sh', 'bash', 'node', 'launch-app', 'WebKitWebDriver', 'screen_settle', 'orvanti-cloud-h'].includes(name)) continue;
      const v = {};
      for (const l of readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n')) {
        const [k, kib] = l.split(/\s+/);
        if (['Pss:', 'Rss:', 'Pss_Anon:'].includes(k)) v[k.slice(0, -1)] = Number(kib);
      }
      out.push({ pid, name, pss: v.Pss, rss: v.Rss, anon: v.Pss_Anon });
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

function describeMemory(parts) {
  const total = parts.reduce((a, p) => a + p.pss, 0);
  const anon = parts.reduce((a, p) => a + p.anon, 0);
  const by = {};
  for (const p of parts) by[p.name] = (by[p.name] ?? 0) + p.pss;
  const each = Object.entries(by).map(([k, v]) => `${k} ${mib(v)}`).join(', ');
  return { total, anon, text: `${mib(total)}, anonymous ${mib(anon)} (${each})` };
}

/**
 * The remembered sign-in: signs in once through the screen under automation
 * and waits for the whole board. Answers the favicon server's queries of the
 * websites in the window (`queries`: each website label's query, decoded).
 */
async function rememberSignIn(dataDir, email, { total, queries }) {
  const a = await startApp({ binary: app, dataDir });
  try {
    await a.driver.executeScript(ICON_SERVICE_ON);
    await signIn(a.driver, email, PASSWORD);
    const rows = await waitForBoard(a.driver, boardComplete(total), `the full board of ${total}`, 180000);
    const inView = rows.flatMap((r) => r.links).filter((s) => s.inView);
    const wanted = new Set(inView.map((s) => queries.get(s.title)));
    if (wanted.has(undefined)) throw new Error(`a website in view that was not written: ${JSON.stringify(inView.find((s) => !queries.has(s.title)))}`);
    await closeWindow(a);
    return wanted;
  } finally {
    await a.stop();
  }
}

/**
 * A shortcut written by a second process to the board showing it, `runs`
 * times, each deleted again before the next: the DOM change and the next
 * frame in the page, against the time just before the write was sent.
 */
async function writeToDrawn(driver, backend, uid, runs) {
  await driver.executeScript(`
    window.__bench = { label: null, dom: null, frame: null };
    // The tooltip is the label, or the label and a note (a folder whose path is missing).
    window.__titled = (e, label) => { const t = e.getAttribute('data-title') ?? ''; return t === label || t.startsWith(label + ' ('); };
    new MutationObserver(() => {
      const b = window.__bench;
      if (!b.label || b.dom !== null) return;
      const shown = [...document.querySelectorAll('#folderList .carpetas .txtCenter.toolt')].some((e) => window.__titled(e, b.label));
      if (!shown) return;
      b.dom = performance.timeOrigin + performance.now();
      requestAnimationFrame(() => { b.frame = performance.timeOrigin + performance.now(); });
    }).observe(document.getElementById('folderList'), { childList: true, subtree: true, attributes: true });`);
  const gone = (label) =>
    driver.executeScript(
      `return ![...document.querySelectorAll('#folderList .carpetas .txtCenter.toolt')].some((e) => window.__titled(e, arguments[0]))`,
      label,
    );
  const dom = [];
  const frame = [];
  const reply = [];
  for (let i = 0; i < runs; i++) {
    const label = `new ${i}`;
    await driver.executeScript('Object.assign(window.__bench, { label: arguments[0], dom: null, frame: null })', label);
    const t0 = now();
    makePath('folders', `${benchHome}/new ${i}`);
    const id = await backend.writeShortcut('folders', { uid, slot: i % 12, label, url: `${benchHome}/new ${i}`, date: new Date() });
    reply.push(now() - t0);
    const b = await waitFor(async () => {
      const v = await driver.executeScript('return window.__bench');
      return v.frame !== null ? v : null;
    }, `the shortcut "${label}" on the board`, 30000, 5);
    dom.push(b.dom - t0);
    frame.push(b.frame - t0);
    const del = await backend.request('store.delete', { path: `folders/${id}` });
    if (!del.ok) throw new Error(`store.delete: ${JSON.stringify(del.error)}`);
    await waitFor(() => gone(label), `the shortcut "${label}" gone again`, 30000, 5);
  }
  return { dom, frame, reply };
}

/**
 * Context menus opened with real secondary clicks on `count` shortcuts that
 * are in view and not covered (a crowded board's groups overlap the rows
 * below): from the contextmenu event to the first frame that shows the menu,
 * in the page's clock. Each is closed with Escape before the next.
 */
async function contextMenuOpenings(driver, count) {
  await driver.executeScript(`
    window.__menu = null;
    window.addEventListener('contextmenu', (e) => {
      const block = e.target.closest && e.target.closest('.acceso');
      if (!block) return;
      const t0 = e.timeStamp;
      const frame = () => {
        const m = document.querySelector('.contextMenu');
        const shown = m && getComputedStyle(m).display !== 'none' && getComputedStyle(m).visibility !== 'hidden' && m.getClientRects().length > 0;
        if (shown) window.__menu = performance.now() - t0;
        else requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    }, true);`);
  const menuGone = () =>
    driver.executeScript(`const m = document.querySelector('.contextMenu'); return !m || getComputedStyle(m).display === 'none' || m.getClientRects().length === 0;`);
  const targets = await driver.executeScript(
    `const out = [];
     for (const label of document.querySelectorAll('#folderList .acceso .txtCenter.toolt')) {
       const block = label.parentElement;
       const r = block.getBoundingClientRect();
       const x = r.left + r.width / 2, y = r.top + r.height / 2;
       if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) continue;
       const top = document.elementFromPoint(x, y);
       if (top && block.contains(top)) out.push(block);
       if (out.length >= arguments[0] * 3) break;
     }
     return out.filter((_, i) => i % 3 === 0);`,
    count,
  );
  const out = [];
  for (const block of targets) {
    await driver.executeScript('window.__menu = null');
    await secondaryClick(driver, block);
    out.push(await waitFor(() => driver.executeScript('return window.__menu'), 'a context menu shown', 10000, 5));
    execFileSync('xdotool', ['key', 'Escape']);
    await waitFor(menuGone, 'the menu closed', 10000, 5);
    await sleep(200);
  }
  return out;
}

async function main() {
  for (const exe of [bare, settle]) {
    if (!existsSync(exe)) throw new Error(`${exe} is missing (build the release preset)`);
  }
  const work = tempDir('orvanti-bench-dashboard-');
  if (!MISSING_PATHS) {
    benchHome = join(work, 'home');
    mkdirSync(benchHome);
  }
  const icons = await faviconServer();
  // One "epoch" per start: the flag file appears once every wanted site was answered.
  let epoch = { sites: new Set(), want: null, flag: null };
  const answered = () => epoch.want !== null && [...epoch.want].every((q) => epoch.sites.has(q));
  icons.onQuery((q) => {
    epoch.sites.add(decodeURIComponent(q));
    if (epoch.flag && answered()) writeFileSync(epoch.flag, '');
  });
  const newEpoch = (want, flag = null) => {
    epoch = { sites: new Set(), want, flag };
    return epoch;
  };
  try {
    buildApp(icons.base);

    const dataDir = join(work, 'data');
    mkdirSync(dataDir);
    const seeded = await seedBoard(dataDir);
    const { links, total } = seeded;
    const signInDir = join(work, 'signin-template');
    cpSync(dataDir, signInDir, { recursive: true }); // the account, never signed in on this machine
    console.log(`board: 12 rows, ${total} shortcuts (${links} websites), favicon server ${icons.base}`);
    const sites = await rememberSignIn(dataDir, EMAIL, seeded);
    console.log(`   (${sites.size} of the ${links} websites in the window)`);

    const env = { ...process.env, ORVANTI_DATA_DIR: dataDir };
    delete env.ORVANTI_AUTOMATION;
    // Asynchronous: the favicon server answers from this very process.
    const settled = (cmd, flag, dir = dataDir) =>
      new Promise((resolveRun, reject) => {
        const args = ['--quiet-ms', '1000', '--timeout-ms', '120000', ...(flag ? ['--after-file', flag] : []), '--', cmd];
        const child = spawn(settle, args, { env: { ...env, ORVANTI_DATA_DIR: dir }, stdio: ['ignore', 'pipe', 'pipe'] });
        let out = '';
        child.stdout.on('data', (d) => (out += d));
        child.stderr.on('data', (d) => (out += d));
        child.on('error', reject);
        child.on('close', (code) => {
          const m = /drawn_ms=([\d.]+) events=(\d+) after_ms=([\d.]+)/.exec(out);
          if (code !== 0 || !m) reject(new Error(`screen_settle ${cmd} (${code}): ${out}`));
          else resolveRun({ drawn: Number(m[1]), after: Number(m[3]) });
        });
      });
    let flags = 0;
    // The app's remembered start on `dir` to the last drawing once the favicons of `wanted` were answered.
    const appStart = async (dir, wanted) => {
      const flag = join(work, `favicons-${flags++}`);
      newEpoch(wanted, flag);
      const r = await settled(app, flag, dir);
      newEpoch(null);
      return r;
    };
    const emptyDir = join(work, 'empty');
    const signInStart = async () => {
      rmSync(emptyDir, { recursive: true, force: true });
      mkdirSync(emptyDir);
      return (await settled(app, null, emptyDir)).drawn;
    };
    await settled(bare); // warms the caches for both
    let bareMedian = null;
    let appMedian = null;
    const ratio = (x) => `${(x / bareMedian).toFixed(2)}x`;
    // Runs each start in turn, `runs` times, with the bare window first; answers the medians.
    const alternate = async (runs, starts) => {
      const all = { bare: [], ...Object.fromEntries(Object.keys(starts).map((k) => [k, []])) };
      for (let i = 0; i < runs; i++) {
        all.bare.push((await settled(bare)).drawn);
        await sleep(300);
        for (const [k, start] of Object.entries(starts)) {
          all[k].push(await start());
          await sleep(300);
        }
      }
      return all;
    };
    const list = (xs) => `(${xs.map((x) => x.toFixed(0)).join(' ')})`;

    // 1. Start-up, alternating the programs.
    if (PARTS.has('start')) {
      const answered = [];
      const r = await alternate(START_RUNS, {
        app: async () => {
          const x = await appStart(dataDir, sites);
          answered.push(x.after);
          return x.drawn;
        },
        signIn: signInStart,
      });
      bareMedian = median(r.bare);
      appMedian = median(r.app);
      console.log(`\n1. start to drawn (exec to the last drawing before 1 s of quiet, median of ${START_RUNS}):`);
      console.log(`   bare GTK + WebKitGTK window   ${ms(bareMedian)}  ${list(r.bare)}`);
      console.log(`   app, remembered sign-in, full board  ${ms(appMedian)}  ${list(r.app)}`);
      console.log(`   ratio ${ratio(appMedian)} (goal at most 1.5x)`);
      console.log(`   the same app to its sign-in screen, no account: ${ms(median(r.signIn))}, ${ratio(median(r.signIn))} (goal at most 1.3x)  ${list(r.signIn)}`);
      console.log(`   (the last favicon answered at ${ms(median(answered))})`);
    }

    // 2. A shortcut written by a second process to the board redrawn with it.
    if (PARTS.has('write')) {
      const a = await startApp({ binary: app, dataDir });
      const backend = await openHarness(dataDir);
      try {
        await waitForBoard(a.driver, boardComplete(total), 'the full board (remembered sign-in)', 60000);
        const { uid } = await backend.signIn(EMAIL, PASSWORD);
        const { dom, frame, reply } = await writeToDrawn(a.driver, backend, uid, WRITE_RUNS);
        console.log(`\n2. a shortcut written by a second process to the board with it (${WRITE_RUNS} writes on the full board):`);
        console.log(`   in the DOM   median ${ms(median(dom))}, p90 ${ms(quantile(dom, 0.9))}`);
        console.log(`   next frame   median ${ms(median(frame))}, p90 ${ms(quantile(frame, 0.9))} (goal: median under 16 ms)`);
        console.log(`   (the writer's durable reply: median ${ms(median(reply))})`);
      } finally {
        await backend.close();
        await a.stop();
      }
    }

    // 3. Memory.
    if (PARTS.has('memory')) {
      console.log('\n3. PSS on the full board, every favicon answered:');
      // Without automation, as a user starts it.
      newEpoch(sites);
      const child = spawn(app, [], { env, stdio: 'ignore' });
      // The bare window under the same display, with a data folder of its
      // own so that its processes can be told from the app's.
      const bareDir = join(work, 'bare');
      mkdirSync(bareDir, { recursive: true });
      const bareEnv = { ...process.env, ORVANTI_DATA_DIR: bareDir };
      delete bareEnv.ORVANTI_BENCH_EXIT_WHEN_DRAWN;
      const bareChild = spawn(bare, [], { env: bareEnv, stdio: 'ignore' });
      const stopped = (c) => new Promise((r) => (c.exitCode !== null || c.signalCode !== null ? r() : c.once('exit', r)));
      try {
        await waitFor(answered, 'every favicon asked for', 60000);
        const pair = (goal) => {
          const appNow = describeMemory(memoryOf(dataDir));
          const bareNow = describeMemory(memoryOf(bareDir));
          return `${appNow.text} (goal at most ${goal} MiB); the bare window then: ${bareNow.text}; the app above it: ${mib(appNow.total - bareNow.total)} PSS, ${mib(appNow.anon - bareNow.anon)} anonymous`;
        };
        await sleep(5000);
        console.log(`   remembered start, no automation, +5 s: ${pair(200)}`);
        await sleep(15000);
        console.log(`   the same, +20 s:                        ${pair(170)}`);
      } finally {
        child.kill('SIGTERM');
        bareChild.kill('SIGTERM');
        await Promise.all([stopped(child), stopped(bareChild)]);
        newEpoch(null);
      }
      await sleep(1000);

      // Both under automation: straight to the board vs. through the sign-in screen.
      const measureBoard = async (dir, throughSignIn) => {
        const a = await startApp({ binary: app, dataDir: dir });
        try {
          const except = [a.driverPid()];
          let screen = null;
          if (throughSignIn) {
            await sleep(3000);
            screen = describeMemory(memoryOf(dir, except));
            await a.driver.executeScript(ICON_SERVICE_ON);
            await signIn(a.driver, EMAIL, PASSWORD);
          }
          await waitForBoard(a.driver, boardComplete(total), 'the full board', 60000);
          await sleep(5000);
          const early = describeMemory(memoryOf(dir, except));
          await sleep(15000);
          const late = describeMemory(memoryOf(dir, except));
          return { screen, early, late };
        } finally {
          await a.stop();
        }
      };
      const remembered = await measureBoard(dataDir, false);
      const signInCopy = join(work, 'signin');
      cpSync(signInDir, signInCopy, { recursive: true });
      const through = await measureBoard(signInCopy, true);
      console.log(`   under automation, the sign-in screen alone:       ${through.screen.text}`);
      const pair = (m) => `${mib(m.total)} (anonymous ${mib(m.anon)})`;
      console.log(`   under automation, remembered start, +5 s / +20 s: ${pair(remembered.early)} / ${pair(remembered.late)}`);
      console.log(`   under automation, signed in on the screen, +5 s / +20 s: ${pair(through.early)} / ${pair(through.late)}`);
      const held = (k) => `${mib(through[k].total - remembered[k].total)} PSS, ${mib(through[k].anon - remembered[k].anon)} anonymous`;
      console.log(`   what the account screens still hold on the board: ${held('early')} at +5 s; ${held('late')} at +20 s`);
    }

    // 4. Growth in the database: the same board with 9,900 shortcuts of another account beside it.
    if (PARTS.has('database')) {
      const crowded = join(work, 'crowded');
      cpSync(dataDir, crowded, { recursive: true });
      const backend = await openHarness(crowded);
      try {
        const { uid } = await backend.createUser('bench.other@example.com', PASSWORD);
        await writeShortcuts(backend, uid, OTHERS_TOTAL, 'other-');
      } finally {
        await backend.close();
      }
      const r = await alternate(START_RUNS, {
        alone: async () => (await appStart(dataDir, sites)).drawn,
        crowded: async () => (await appStart(crowded, sites)).drawn,
      });
      bareMedian ??= median(r.bare);
      const alone = median(r.alone);
      const withOthers = median(r.crowded);
      console.log(`\n4. growth in the database: the remembered start to the full board (median of ${START_RUNS}):`);
      console.log(`   bare window                                  ${ms(median(r.bare))}  ${list(r.bare)}`);
      console.log(`   ${total} shortcuts in the database            ${ms(alone)}, ${ratio(alone)}  ${list(r.alone)}`);
      console.log(`   ${total + OTHERS_TOTAL} in the database (${total} on the board) ${ms(withOthers)}, ${ratio(withOthers)}  ${list(r.crowded)}`);
      console.log(`   ratio ${(withOthers / alone).toFixed(2)}x the start with ${total} (goal at most 1.15x)`);
      appMedian ??= alone;
    }

    // 5. Growth on the board: 5,000 shortcuts on one account.
    if (PARTS.has('board')) {
      const bigDir = join(work, 'big');
      mkdirSync(bigDir);
      const big = await seedBoard(bigDir, BIG_TOTAL, 'bench.big@example.com');
      const bigSites = await rememberSignIn(bigDir, 'bench.big@example.com', big);
      console.log(`\n5. growth on the board: ${big.total} shortcuts on one account (${big.links} websites, ${bigSites.size} of them in the window):`);
      const r = await alternate(BIG_RUNS, {
        small: async () => (await appStart(dataDir, sites)).drawn,
        big: async () => (await appStart(bigDir, bigSites)).drawn,
      });
      const small = median(r.small);
      const bigStart = median(r.big);
      bareMedian ??= median(r.bare);
      console.log(`   remembered start to all drawn (median of ${BIG_RUNS}): bare ${ms(median(r.bare))} ${list(r.bare)}; ${total} shortcuts ${ms(small)} ${list(r.small)}; ${big.total} shortcuts ${ms(bigStart)}, ${ratio(bigStart)} ${list(r.big)}`);
      console.log(`   ratio ${(bigStart / small).toFixed(2)}x the start with ${total} (goal at most 2x)`);

      const a = await startApp({ binary: app, dataDir: bigDir });
      const backend = await openHarness(bigDir);
      try {
        const { driver } = a;
        const except = [a.driverPid()];
        await waitForBoard(driver, boardComplete(big.total), `the board of ${big.total}`, 180000);
        await sleep(5000);
        const drawn = describeMemory(memoryOf(bigDir, except));
        console.log(`   PSS after drawing (+5 s, automation): ${drawn.text}`);
        const { uid } = await backend.signIn('bench.big@example.com', PASSWORD);
        const adds = await writeToDrawn(driver, backend, uid, 10);
        console.log(`   one add to drawn (10 second-process writes): DOM median ${ms(median(adds.dom))}, next frame median ${ms(median(adds.frame))} (p90 ${ms(quantile(adds.frame, 0.9))}) (goal under 50 ms)`);
        const menus = await contextMenuOpenings(driver, 10);
        console.log(`   a context menu opens (${menus.length} secondary clicks, event to the frame showing it): median ${ms(median(menus))}, range ${ms(Math.min(...menus))}–${ms(Math.max(...menus))} (goal under 50 ms)`);
        // Further writes: labels of existing folders renamed, each waited for on the board.
        // PSS is also read every 50 writes: the web process's script heap
        // grows between collections and shrinks at each, so one reading
        // alone can land anywhere on that saw; what a write keeps shows in
        // the lowest readings as the writes go on.
        const folderIds = big.ids.folders;
        const saw = [];
        for (let i = 0; i < BIG_WRITES; i++) {
          const k = i % folderIds.length;
          const label = `renamed ${i}`;
          await backend.set(
            `folders/${folderIds[k]}`,
            shortcutFields({ uid, slot: (big.links + k) % 12, label, url: `${benchHome}/folder ${k}`, date: new Date(Date.now() - 7200000 + k) }),
          );
          await waitFor(
            () => driver.executeScript(`return [...document.querySelectorAll('#folderList .carpetas .txtCenter.toolt')].some((e) => window.__titled(e, arguments[0]))`, label),
            `the renamed shortcut ${i}`,
            30000,
            5,
          );
          if ((i + 1) % 50 === 0) saw.push(describeMemory(memoryOf(bigDir, except)));
        }
        if (saw.length > 0) {
          // Anonymous memory too: the shared libraries' part of PSS moves
          // whenever other programs on the machine start or stop.
          const over = (m) => `PSS ${((m.total / drawn.total - 1) * 100).toFixed(0)}%, anonymous ${((m.anon / drawn.anon - 1) * 100).toFixed(0)}%`;
          const lowest = saw.reduce((a, m) => (m.anon < a.anon ? m : a));
          const highest = saw.reduce((a, m) => (m.anon > a.anon ? m : a));
          console.log(`   PSS (anonymous) every 50 writes: ${saw.map((m) => `${mib(m.total)} (${mib(m.anon)})`).join(', ')}`);
          console.log(`   lowest anonymous: ${over(lowest)} over the first drawing; highest: ${over(highest)}`);
        }
        await sleep(5000);
        const after = describeMemory(memoryOf(bigDir, except));
        console.log(`   PSS after ${BIG_WRITES} further writes (+5 s): ${after.text}; ${((after.total / drawn.total - 1) * 100).toFixed(0)}% over the first drawing, anonymous ${((after.anon / drawn.anon - 1) * 100).toFixed(0)}% (goal within 10%)`);
        // Left alone for a while, the engine may collect its whole script
        // heap; a reading then shows better what the writes kept.
        await sleep(25000);
        const idle = describeMemory(memoryOf(bigDir, except));
        console.log(`   the same, +30 s: ${idle.text}; ${((idle.total / drawn.total - 1) * 100).toFixed(0)}% over the first drawing, anonymous ${((idle.anon / drawn.anon - 1) * 100).toFixed(0)}%`);
      } finally {
        await backend.close();
        await a.stop();
      }
    }
  } finally {
    await icons.close();
    removeDir(work);
  }
}

main().catch((err) => {
  console.error(`dashboard bench: ${err.stack ?? err}`);
  process.exit(1);
});
