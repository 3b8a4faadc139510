// Website icons' figures, side by side in one run, under the X display in
// $DISPLAY (scripts/bench.d/55-site-icons gives it one of its own). A board
// of 100 website shortcuts, each its own site on a local server:
//
//  1. kept icons: start with a remembered sign-in to every icon drawn, with
//     the icons kept on this machine, next to the same board answered by a
//     local stand-in for the online favicon service (switch on, no site's
//     own icon kept: each icon is a miss of the kept path, a host call that
//     answers "none" from the cache, then the service); requests counted at
//     the sites and at the service;
//  2. the first lookup of the 100 sites: from the board's rows drawn to
//     every site's own icon drawn (goal: within 2 s);
//  3. the host process's PSS while 100 lookups run (each front page
//     answering 1.5 s late, so that they all run at once), next to the same
//     start with every icon kept.
//
// Every start runs under automation (WebKitWebDriver) and is timed from the
// spawn to the first poll (every 10 ms) that sees the board in that state.
// The app measured is a build of its own (build/bench-site-icons, the app
// target only) whose interface asks this run's service stand-in: the
// service's base address is compiled in. Figures go to standard output;
// nothing here is asserted.
//
//   node bench/site_icons_bench.mjs      (env: ORVANTI_ROOT, BENCH_ICON_RUNS=5)
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, cpSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { closeWindow, repoRoot, startApp, tempDir, removeDir } from '../e2e/lib/app.mjs';
import { waitFor } from '../e2e/lib/page.mjs';
import { faviconServer, openHarness, signIn, userFields } from '../e2e/lib/dashboard.mjs';
import { website } from '../e2e/lib/websites.mjs';

const RUNS = Number(process.env.BENCH_ICON_RUNS || 5);
const SITES = 100;
const tree = join(repoRoot, 'build', 'bench-site-icons');
const app = join(tree, 'bin', 'orvanti');
const EMAIL = 'bench.icons@example.com';
const PASSWORD = 'bench-icons-pass';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x) => `${x.toFixed(0)} ms`;
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
const now = () => performance.timeOrigin + performance.now();
const list = (xs) => xs.map((x) => x.toFixed(0)).join(' ');

/** The app target of the bench tree, its interface asking `base` for the service's pictures. */
function buildApp(base) {
  if (!existsSync(join(tree, 'CMakeCache.txt'))) {
    const r = spawnSync('cmake', ['-S', repoRoot, '-B', tree, '-DCMAKE_BUILD_TYPE=Release', '-DORVANTI_BUILD_TESTS=OFF',
      '-DORVANTI_BUILD_BENCH=OFF', `-DORVANTI_UI_BUILD_DIR=${join(tree, 'ui')}`], { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`cmake configure failed:\n${r.stdout}${r.stderr}`);
  }
  // The base address is not among the interface's inputs: a new one needs it built again.
  const baseFile = join(tree, 'favicon-base.txt');
  if (!existsSync(baseFile) || readFileSync(baseFile, 'utf8') !== base) {
    rmSync(join(tree, 'ui-build.stamp'), { force: true });
    writeFileSync(baseFile, base);
  }
  const r = spawnSync('cmake', ['--build', tree, '--target', 'orvanti', '-j4'], {
    encoding: 'utf8', maxBuffer: 64 << 20, env: { ...process.env, ORVANTI_FAVICON_BASE: base },
  });
  if (r.status !== 0) throw new Error(`the bench app did not build:\n${(r.stdout + r.stderr).slice(-3000)}`);
}

/** The website shortcuts' icons: how many are drawn from each source. */
const ICONS = `
  const imgs = [...document.querySelectorAll('#folderList .links img')];
  const drawn = (i) => i.complete && i.naturalWidth > 0;
  return {
    rows: document.querySelectorAll('#folderList .folder').length,
    links: imgs.length,
    kept: imgs.filter((i) => drawn(i) && i.getAttribute('src').startsWith('/site-icon/')).length,
    service: imgs.filter((i) => drawn(i) && i.getAttribute('src').includes('/s2/favicons')).length,
  };`;

/**
 * One start on `dataDir` until `done(state)`: {rows, icons} in ms from the
 * spawn, and the PSS samples (KiB) of the host process taken every poll
 * from the rows drawn on when `sample` is set.
 */
async function start(dataDir, done, { sample = false } = {}) {
  const t0 = now();
  const a = await startApp({ binary: app, dataDir });
  try {
    const { driver } = a;
    let rows = null;
    const pss = [];
    const last = await waitFor(async () => {
      const state = await driver.executeScript(ICONS);
      if (rows === null && state.rows === 12 && state.links === SITES) rows = now() - t0;
      if (rows !== null && sample) pss.push(pssOf(a.appPid()));
      return rows !== null && done(state) ? state : null;
    }, 'the board in the state measured', 60000, 10);
    const icons = now() - t0;
    await closeWindow(a);
    return { rows, icons, pss, last };
  } finally {
    await a.stop();
  }
}

function pssOf(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n').find((l) => l.startsWith('Pss:'));
    return Number(line.split(/\s+/)[1]);
  } catch {
    return 0;
  }
}

/** The account with one website shortcut per site, signed in once (remembered). */
async function seedBoard(dataDir, sites) {
  mkdirSync(dataDir);
  const backend = await openHarness(dataDir);
  try {
    const { uid } = await backend.createUser(EMAIL, PASSWORD);
    await backend.set(`users/${uid}`, userFields({ nombre: 'Bench', apellido: 'Icons', lang: 'en' }));
    const base = Date.now() - 3600000;
    for (const [i, site] of sites.entries()) {
      await backend.writeShortcut('links', { uid, slot: i % 12, label: `site ${i}`, url: `${site.origin}/page?token=t${i}`, date: new Date(base + i * 1000) });
    }
  } finally {
    await backend.close();
  }
  const a = await startApp({ binary: app, dataDir });
  try {
    await signIn(a.driver, EMAIL, PASSWORD);
    await waitFor(async () => (await a.driver.executeScript(ICONS)).rows === 12, 'the board', 60000);
    await closeWindow(a);
  } finally {
    await a.stop();
  }
  rmSync(join(dataDir, 'site-icons'), { recursive: true, force: true });
}

/** A copy of `from` in which every site is kept as having no icon, asked just now, and the service switch is on. */
async function serviceBoard(from, to, sites) {
  cpSync(from, to, { recursive: true });
  const dir = join(to, 'site-icons');
  mkdirSync(dir, { mode: 0o700 });
  const asked = Math.floor(Date.now() / 1000);
  for (const site of sites) {
    const file = join(dir, `${createHash('sha256').update(site.origin).digest('hex')}.icon`);
    writeFileSync(file, `orvanti-site-icon 1\norigin ${site.origin}\nfetched 0\nasked ${asked}\ntype none\n\n`);
    chmodSync(file, 0o600);
  }
  const a = await startApp({ binary: app, dataDir: to });
  try {
    await a.driver.executeScript("localStorage.setItem('iconService', 'on')");
    await closeWindow(a);
  } finally {
    await a.stop();
  }
}

const siteRequests = (sites) => sites.reduce((n, s) => n + s.asked.length, 0);

async function main() {
  const work = tempDir('orvanti-bench-site-icons-');
  const service = await faviconServer();
  const sites = [];
  try {
    for (let i = 0; i < SITES; i++) sites.push(await website({ colour: [(i * 37) % 256, (i * 91) % 256, 200] }));
    const started = Date.now();
    buildApp(service.base);
    console.log(`bench app built in ${((Date.now() - started) / 1000).toFixed(0)} s (${tree}); ${SITES} sites, service stand-in ${service.base}`);

    const signedIn = join(work, 'signed-in');
    await seedBoard(signedIn, sites);
    const svcDir = join(work, 'service');
    await serviceBoard(signedIn, svcDir, sites);

    // 2. First lookups (also fills the kept board used below).
    const keptDir = join(work, 'kept');
    const first = [];
    for (let i = 0; i < RUNS; i++) {
      rmSync(keptDir, { recursive: true, force: true });
      cpSync(signedIn, keptDir, { recursive: true });
      const r = await start(keptDir, (s) => s.kept === SITES);
      first.push(r.icons - r.rows);
    }

    // 1. Kept vs. service, alternating.
    const kept = [];
    const served = [];
    let keptSiteRequests = 0;
    let keptServiceRequests = 0;
    let servedRequests = 0;
    for (let i = 0; i < RUNS; i++) {
      const before = [siteRequests(sites), service.queries.length];
      kept.push((await start(keptDir, (s) => s.kept === SITES)).icons);
      keptSiteRequests += siteRequests(sites) - before[0];
      keptServiceRequests += service.queries.length - before[1];
      await sleep(300);
      const q = service.queries.length;
      served.push((await start(svcDir, (s) => s.service === SITES)).icons);
      servedRequests += service.queries.length - q;
      await sleep(300);
    }
    console.log(`\n1. start (remembered sign-in) to all ${SITES} website icons drawn, median of ${RUNS}:`);
    console.log(`   icons kept on this machine          ${ms(median(kept))}  (${list(kept)})`);
    console.log(`   answered by the local service       ${ms(median(served))}  (${list(served)})`);
    console.log(`   requests during the kept starts: ${keptSiteRequests} to the sites, ${keptServiceRequests} to the service (goal: 0)`);
    console.log(`   requests to the service during its starts: ${servedRequests} (${SITES} a start: origins only)`);

    console.log(`\n2. first lookup of ${SITES} sites, from the board's rows drawn to every site's own icon drawn, median of ${RUNS}:`);
    console.log(`   ${ms(median(first))}  (${list(first)}; goal within 2000 ms)`);

    // 3. Memory while the lookups run.
    const slowDir = join(work, 'slow');
    cpSync(signedIn, slowDir, { recursive: true });
    for (const s of sites) s.delayMs = 1500;
    const slow = await start(slowDir, (s) => s.kept === SITES, { sample: true });
    for (const s of sites) s.delayMs = 0;
    const calm = await start(keptDir, (s) => s.kept === SITES, { sample: true });
    const peak = (xs) => Math.max(...xs.filter((x) => x > 0));
    console.log(`\n3. host process PSS (the orvanti process alone) from the rows drawn to every icon drawn:`);
    console.log(`   ${SITES} lookups running (front pages 1.5 s late): at the rows ${mib(slow.pss[0])}, peak ${mib(peak(slow.pss))}, at the end ${mib(slow.pss.at(-1))}; all drawn after ${ms(slow.icons - slow.rows)}`);
    console.log(`   every icon kept:                               at the rows ${mib(calm.pss[0])}, peak ${mib(peak(calm.pss))}`);
  } finally {
    await Promise.all([service.close(), ...sites.map((s) => s.close())]);
    removeDir(work);
  }
}

main().catch((err) => {
  console.error(`site icons bench: ${err.stack ?? err}`);
  process.exit(1);
});
