// Where one write's time and memory go on a large board: a board of
// BENCH_LIVE_TOTAL shortcuts (default 5,000) on one account, a second
// process adding a shortcut and deleting it again, and the page's clock at
// each step:
//   host    write sent → the host's event reaches the page (the commit, the
//           other process's poke, the queries run again, the event script);
//   handler the page's handling of that event (parse, snapshot objects,
//           the screens' lists, React's state);
//   drawn   the handler's end → the shortcut in the DOM;
// with the event's size, then PSS per process after the first drawing and
// after BENCH_LIVE_WRITES renames. Uses the release build (or the app that
// ORVANTI_BINARY names, to compare two builds in turn); figures go to
// standard output, nothing is asserted.
//
//   xvfb-run -a dbus-run-session -- node bench/live_write_profile.mjs
//     (env: ORVANTI_ROOT, ORVANTI_BINARY, BENCH_LIVE_TOTAL=5000, BENCH_LIVE_ADDS=20, BENCH_LIVE_WRITES=300)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { processesUsing, removeDir, startApp, tempDir } from '../e2e/lib/app.mjs';
import { waitFor } from '../e2e/lib/page.mjs';
import { openHarness, shortcutFields, signIn, userFields, waitForBoard } from '../e2e/lib/dashboard.mjs';

const TOTAL = Number(process.env.BENCH_LIVE_TOTAL || 5000);
const ADDS = Number(process.env.BENCH_LIVE_ADDS || 20);
const WRITES = Number(process.env.BENCH_LIVE_WRITES || 300);
const EMAIL = 'live.profile@example.com';
const PASSWORD = 'live-profile-pass';
const now = () => performance.timeOrigin + performance.now();
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x) => `${x.toFixed(1)} ms`;
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;

/** 40% websites, 30% folders, 30% files, over the twelve rows, in batches of 200 writes. */
async function seed(backend, uid) {
  const base = Date.now() - 3600000;
  const kinds = [['links', Math.round(TOTAL * 0.4)], ['folders', Math.round(TOTAL * 0.3)]];
  kinds.push(['archivos', TOTAL - kinds[0][1] - kinds[1][1]]);
  const writes = [];
  for (const [kind, many] of kinds)
    for (let i = 0; i < many; i++) {
      const url = kind === 'links' ? `http://127.0.${Math.floor(i / 250)}.${(i % 250) + 1}:9/` : `/home/bench/${kind} ${i}`;
      writes.push({ kind, s: { uid, slot: writes.length % 12, label: `${kind} ${i}`, url, date: new Date(base + writes.length * 1000) } });
    }
  const folders = [];
  for (let i = 0; i < writes.length; i += 200) {
    const batch = writes.slice(i, i + 200);
    const ids = await Promise.all(batch.map((w) => backend.writeShortcut(w.kind, w.s)));
    batch.forEach((w, k) => w.kind === 'folders' && folders.push({ id: ids[k], ...w.s }));
  }
  return folders;
}

// Every shortcut drawn, and every icon in the window shown (icons out of view are asked for only near it).
const boardComplete = (rows) => {
  if (rows.length !== 12) return false;
  const all = rows.flatMap((r) => [...r.links, ...r.carpetas, ...r.archivos]);
  return all.length === TOTAL && all.every((s) => s.loaded || !s.inView);
};

function memory(dataDir, except) {
  const by = {};
  let total = 0;
  for (const line of processesUsing(dataDir, except)) {
    const pid = Number(line.split(' ')[0]);
    try {
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      if (['sh', 'bash', 'node', 'launch-app', 'WebKitWebDriver', 'orvanti-cloud-h'].includes(name)) continue;
      const pss = Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
      by[name] = (by[name] ?? 0) + pss;
      total += pss;
    } catch {
      // gone meanwhile
    }
  }
  return { total, text: `${mib(total)} (${Object.entries(by).map(([k, v]) => `${k} ${mib(v)}`).join(', ')})` };
}

const TITLES = '#folderList .carpetas .txtCenter.toolt';
const shown = (driver, label) =>
  driver.executeScript(`return [...document.querySelectorAll('${TITLES}')].some((e) => (e.getAttribute('data-title') ?? '').startsWith(arguments[0]))`, label);

async function main() {
  const dataDir = tempDir('orvanti-live-profile-');
  let app = null;
  let backend = null;
  try {
    backend = await openHarness(dataDir);
    const { uid } = await backend.createUser(EMAIL, PASSWORD);
    await backend.set(`users/${uid}`, userFields({ nombre: 'Live', apellido: 'Profile', lang: 'es' }));
    const folders = await seed(backend, uid);
    app = await startApp({ dataDir });
    const { driver } = app;
    await signIn(driver, EMAIL, PASSWORD);
    await waitForBoard(driver, boardComplete, `the board of ${TOTAL}`, 180000);
    await sleep(5000);
    const except = [app.driverPid()];
    const drawn = memory(dataDir, except);
    console.log(`board of ${TOTAL}: PSS after drawing (+5 s) ${drawn.text}`);

    await driver.executeScript(`
      const p = window.__profile = { label: null, arrived: null, handled: null, bytes: 0, events: 0, dom: null };
      document.addEventListener('orvanti-host-event', (e) => { if (p.label && p.arrived === null) { p.arrived = performance.timeOrigin + performance.now(); } p.events++; p.bytes += String(e.detail).length; }, true);
      document.addEventListener('orvanti-host-event', () => { if (p.label && p.handled === null) p.handled = performance.timeOrigin + performance.now(); });
      new MutationObserver(() => {
        if (!p.label || p.dom !== null) return;
        if (![...document.querySelectorAll('${TITLES}')].some((e) => (e.getAttribute('data-title') ?? '').startsWith(p.label))) return;
        p.dom = performance.timeOrigin + performance.now();
      }).observe(document.getElementById('folderList'), { childList: true, subtree: true, attributes: true });`);
    const host = [];
    const handler = [];
    const dom = [];
    const total = [];
    const bytes = [];
    for (let i = 0; i < ADDS; i++) {
      const label = `added ${i}`;
      await driver.executeScript('Object.assign(window.__profile, { label: arguments[0], arrived: null, handled: null, dom: null, bytes: 0, events: 0 })', label);
      const t0 = now();
      const id = await backend.writeShortcut('folders', { uid, slot: i % 12, label, url: `/home/bench/added ${i}`, date: new Date() });
      const p = await waitFor(async () => {
        const v = await driver.executeScript('return window.__profile');
        return v.dom !== null ? v : null;
      }, `the shortcut "${label}"`, 30000, 5);
      host.push(p.arrived - t0);
      handler.push(p.handled - p.arrived);
      dom.push(p.dom - p.handled);
      total.push(p.dom - t0);
      bytes.push(p.bytes);
      await backend.request('store.delete', { path: `folders/${id}` });
      await waitFor(async () => !(await shown(driver, label)), `"${label}" gone`, 30000, 5);
    }
    console.log(`one add to drawn (${ADDS} second-process adds, medians): host ${ms(median(host))}, handler ${ms(median(handler))}, handler end to DOM ${ms(median(dom))}, total ${ms(median(total))}; events ${median(bytes)} bytes`);

    for (let i = 0; i < WRITES; i++) {
      const f = folders[i % folders.length];
      const label = `renamed ${i}`;
      await backend.set(`folders/${f.id}`, shortcutFields({ ...f, label, date: new Date(Date.now() - 7200000 + i) }));
      await waitFor(() => shown(driver, label), `the renamed shortcut ${i}`, 30000, 5);
      if ((i + 1) % 100 === 0 && i + 1 < WRITES) console.log(`  PSS after ${i + 1} renames (at once) ${memory(dataDir, except).text}`);
    }
    const over = (m) => `${((m.total / drawn.total - 1) * 100).toFixed(0)}% over the first drawing`;
    await sleep(5000);
    const after = memory(dataDir, except);
    console.log(`PSS after ${WRITES} renames (+5 s) ${after.text}; ${over(after)}`);
    await sleep(25000);
    const later = memory(dataDir, except);
    console.log(`PSS after ${WRITES} renames (+30 s) ${later.text}; ${over(later)}`);
  } finally {
    if (backend) await backend.close();
    if (app) await app.stop();
    removeDir(dataDir);
  }
}

main().catch((err) => {
  console.error(`live write profile: ${err.stack ?? err}`);
  process.exit(1);
});
