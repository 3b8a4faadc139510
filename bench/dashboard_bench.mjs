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
//     (without automation), and what the account screens still hold once
//     the board is up (signed in through the screen vs. a remembered start,
//     both under automation).
//
// The app measured is a build of its own (build/bench-dashboard, the app
// target only) whose interface asks the local favicon server of this run:
// the favicon service's base address is compiled in, and the server listens
// on a port free at the time. Only the interface is rebuilt when that port
// changes. Figures go to standard output; nothing here is asserted.
//
//   node bench/dashboard_bench.mjs      (env: ORVANTI_ROOT, BENCH_START_RUNS=9, BENCH_WRITE_RUNS=40)
import { spawn, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { closeWindow, processesUsing, repoRoot, startApp, tempDir, removeDir } from '../e2e/lib/app.mjs';
import { waitFor } from '../e2e/lib/page.mjs';
import { faviconServer, openHarness, signIn, userFields, waitForBoard } from '../e2e/lib/dashboard.mjs';

const START_RUNS = Number(process.env.BENCH_START_RUNS || 9);
const WRITE_RUNS = Number(process.env.BENCH_WRITE_RUNS || 40);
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

/**
 * The full board's data on a new data directory: the account, its user
 * document (the starting template, Spanish) and 100 shortcuts spread over
 * the twelve rows: 40 websites (each its own site), 30 folders, 30 files.
 */
async function seedBoard(dataDir) {
  const backend = await openHarness(dataDir);
  try {
    const { uid } = await backend.createUser(EMAIL, PASSWORD);
    await backend.set(`users/${uid}`, userFields({ nombre: 'Bench', apellido: 'Board', lang: 'es' }));
    const base = Date.now() - 3600000;
    const exts = ['pdf', 'docx', 'xlsx', 'txt', 'png', 'zip', 'mp3', 'mp4', 'pptx', 'csv'];
    const kinds = [['links', 40], ['folders', 30], ['archivos', 30]];
    let n = 0;
    for (const [kind, count] of kinds) {
      for (let i = 0; i < count; i++, n++) {
        // Each website its own origin on which nothing listens: the host finds
        // no icon there, and the board asks the service (its switch is on).
        const url = kind === 'links' ? `http://127.0.0.${i + 1}:9/` : kind === 'folders' ? `/home/bench/folder ${i}` : `/home/bench/file${i}.${exts[i % exts.length]}`;
        await backend.writeShortcut(kind, { uid, slot: n % 12, label: `${kind} ${i}`, url, date: new Date(base + n * 1000) });
      }
    }
    return { links: kinds[0][1], total: n };
  } finally {
    await backend.close();
  }
}

const boardComplete = (total) => (rows) =>
  rows.length === 12 &&
  rows.flatMap((r) => [...r.links, ...r.carpetas, ...r.archivos]).filter((s) => s.loaded).length === total;

/** Per process of this data directory: {pid, name, pss, rss, anon} in KiB (the driver left out). */
function memoryOf(dataDir, except = []) {
  const out = [];
  for (const line of processesUsing(dataDir, except)) {
    const pid = Number(line.split(' ')[0]);
    try {
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      if (['sh', 'bash', 'node', 'launch-app', 'WebKitWebDriver', 'screen_settle'].includes(name)) continue;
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

async function main() {
  for (const exe of [bare, settle]) {
    if (!existsSync(exe)) throw new Error(`${exe} is missing (build the release preset)`);
  }
  const work = tempDir('orvanti-bench-dashboard-');
  const icons = await faviconServer();
  // One "epoch" per start: the flag file appears once every site was answered.
  let epoch = { sites: new Set(), want: Infinity, flag: null };
  icons.onQuery((q) => {
    epoch.sites.add(q);
    if (epoch.flag && epoch.sites.size >= epoch.want) writeFileSync(epoch.flag, '');
  });
  const newEpoch = (want, flag = null) => {
    epoch = { sites: new Set(), want, flag };
    return epoch;
  };
  try {
    buildApp(icons.base);

    const dataDir = join(work, 'data');
    mkdirSync(dataDir);
    const { links, total } = await seedBoard(dataDir);
    const signInDir = join(work, 'signin-template');
    cpSync(dataDir, signInDir, { recursive: true }); // the account, never signed in on this machine
    console.log(`board: 12 rows, ${total} shortcuts (${links} websites), favicon server ${icons.base}`);

    // The remembered sign-in.
    {
      const a = await startApp({ binary: app, dataDir });
      try {
        await a.driver.executeScript(ICON_SERVICE_ON);
        await signIn(a.driver, EMAIL, PASSWORD);
        await waitForBoard(a.driver, boardComplete(total), 'the full board', 60000);
        await closeWindow(a);
      } finally {
        await a.stop();
      }
    }

    // 1. Start-up, alternating the two programs.
    const env = { ...process.env, ORVANTI_DATA_DIR: dataDir };
    delete env.ORVANTI_AUTOMATION;
    // Asynchronous: the favicon server answers from this very process.
    const settled = (cmd, flag, dir = dataDir) =>
      new Promise((resolveRun, reject) => {
        const args = ['--quiet-ms', '1000', '--timeout-ms', '60000', ...(flag ? ['--after-file', flag] : []), '--', cmd];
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
    const bareRuns = [];
    const appRuns = [];
    const answeredRuns = [];
    const signInRuns = [];
    const emptyDir = join(work, 'empty');
    await settled(bare); // warms the caches for both
    for (let i = 0; i < START_RUNS; i++) {
      bareRuns.push((await settled(bare)).drawn);
      await sleep(300);
      const flag = join(work, `favicons-${i}`);
      newEpoch(links, flag);
      const r = await settled(app, flag);
      appRuns.push(r.drawn);
      answeredRuns.push(r.after);
      newEpoch(Infinity);
      await sleep(300);
      // The same app on a data directory without an account: the sign-in screen.
      rmSync(emptyDir, { recursive: true, force: true });
      mkdirSync(emptyDir);
      signInRuns.push((await settled(app, null, emptyDir)).drawn);
      await sleep(300);
    }
    const bareMedian = median(bareRuns);
    const appMedian = median(appRuns);
    console.log(`\n1. start to drawn (exec to the last drawing before 1 s of quiet, median of ${START_RUNS}):`);
    console.log(`   bare GTK + WebKitGTK window   ${ms(bareMedian)}  (${bareRuns.map((x) => x.toFixed(0)).join(' ')})`);
    console.log(`   app, remembered sign-in, full board  ${ms(appMedian)}  (${appRuns.map((x) => x.toFixed(0)).join(' ')})`);
    console.log(`   ratio ${(appMedian / bareMedian).toFixed(2)}x (goal at most 1.6x)`);
    console.log(`   (the last favicon answered at ${ms(median(answeredRuns))}; the same app to its sign-in screen, no account: ${ms(median(signInRuns))}, ${(median(signInRuns) / bareMedian).toFixed(2)}x)`);

    // 2. A shortcut written by a second process to the board redrawn with it.
    {
      const a = await startApp({ binary: app, dataDir });
      const backend = await openHarness(dataDir);
      try {
        const { driver } = a;
        await waitForBoard(driver, boardComplete(total), 'the full board (remembered sign-in)', 60000);
        const { uid } = await backend.signIn(EMAIL, PASSWORD);
        await driver.executeScript(`
          window.__bench = { label: null, dom: null, frame: null };
          new MutationObserver(() => {
            const b = window.__bench;
            if (!b.label || b.dom !== null) return;
            const shown = [...document.querySelectorAll('#folderList .txtCenter.toolt')].some((e) => e.getAttribute('data-title') === b.label);
            if (!shown) return;
            b.dom = performance.timeOrigin + performance.now();
            requestAnimationFrame(() => { b.frame = performance.timeOrigin + performance.now(); });
          }).observe(document.getElementById('folderList'), { childList: true, subtree: true, attributes: true });`);
        const dom = [];
        const frame = [];
        const reply = [];
        for (let i = 0; i < WRITE_RUNS; i++) {
          const label = `new ${i}`;
          await driver.executeScript('Object.assign(window.__bench, { label: arguments[0], dom: null, frame: null })', label);
          const t0 = now();
          const id = await backend.writeShortcut('folders', { uid, slot: i % 12, label, url: `/home/bench/new ${i}`, date: new Date() });
          reply.push(now() - t0);
          const b = await waitFor(async () => {
            const v = await driver.executeScript('return window.__bench');
            return v.frame !== null ? v : null;
          }, `the shortcut "${label}" on the board`, 10000, 5);
          dom.push(b.dom - t0);
          frame.push(b.frame - t0);
          const del = await backend.request('store.delete', { path: `folders/${id}` });
          if (!del.ok) throw new Error(`store.delete: ${JSON.stringify(del.error)}`);
          await waitForBoard(driver, (rows) => !rows.some((r) => r.carpetas.some((s) => s.title === label)), 'the shortcut gone again');
        }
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
    console.log('\n3. PSS on the full board, every favicon answered:');
    {
      // Without automation, as a user starts it.
      newEpoch(links);
      const child = spawn(app, [], { env, stdio: 'ignore' });
      try {
        await waitFor(() => epoch.sites.size >= links, 'every favicon asked for', 60000);
        await sleep(5000);
        console.log(`   remembered start, no automation, +5 s: ${describeMemory(memoryOf(dataDir)).text} (goal at most 250 MiB)`);
        await sleep(15000);
        console.log(`   the same, +20 s:                        ${describeMemory(memoryOf(dataDir)).text}`);
      } finally {
        child.kill('SIGTERM');
        await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
        newEpoch(Infinity);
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
  } finally {
    await icons.close();
    removeDir(work);
  }
}

main().catch((err) => {
  console.error(`dashboard bench: ${err.stack ?? err}`);
  process.exit(1);
});
