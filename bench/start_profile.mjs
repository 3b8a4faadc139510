// Where a remembered start's time goes, in the page's own clock: the
// navigation's phases, the page's own marks (the cloud chosen, the signed-in
// state known, the dashboard's chunk in) and every resource the page loaded
// (start and end), read once the full board of 100 shortcuts is drawn
// (resource entries where the engine gives them; it gives none for the app's
// own scheme). Then what the idle board still asks for: animation frames and
// timers over two seconds, by the script that asked. Runs the release build
// under automation (so its figures run a little slower than a user's start)
// under the X display in $DISPLAY; the favicons go nowhere and fail.
//
//   node bench/start_profile.mjs      (env: ORVANTI_ROOT)
import { startApp, tempDir, removeDir, closeWindow } from '../e2e/lib/app.mjs';
import { openHarness, signIn, userFields, waitForBoard } from '../e2e/lib/dashboard.mjs';

const EMAIL = 'profile@example.com';
const PASSWORD = 'profile-pass';

/**
 * What the drawn board asks for while nobody touches it, over `ms`: every
 * animation frame, timeout and interval requested, by the script position
 * that asked. A board at rest should ask for next to nothing.
 */
async function idleRequests(driver, ms) {
  await driver.executeScript(`
    const asked = (window.__idleAsked = new Map());
    const note = (what) => {
      const at = (new Error().stack ?? '').split('\\n')[2] ?? '?';
      const key = what + ' from ' + at.replace(/^.*\\/static\\/js\\//, '').slice(0, 80);
      asked.set(key, (asked.get(key) ?? 0) + 1);
    };
    for (const [name, what] of [['requestAnimationFrame', 'animation frame'], ['setTimeout', 'timeout'], ['setInterval', 'interval']]) {
      const real = window[name];
      window[name] = function (...args) { note(what); return real.apply(this, args); };
    }`);
  await new Promise((r) => setTimeout(r, ms));
  return driver.executeScript('return [...window.__idleAsked].sort((a, b) => b[1] - a[1])');
}

async function main() {
  const dataDir = tempDir('orvanti-start-profile-');
  try {
    const backend = await openHarness(dataDir);
    try {
      const { uid } = await backend.createUser(EMAIL, PASSWORD);
      await backend.set(`users/${uid}`, userFields({ nombre: 'P', apellido: 'Q', lang: 'es' }));
      const exts = ['pdf', 'docx', 'txt', 'png', 'zip'];
      for (let i = 0; i < 100; i++) {
        const kind = i < 40 ? 'links' : i < 70 ? 'folders' : 'archivos';
        const url = kind === 'links' ? `https://site${i}.example/` : kind === 'folders' ? `/home/p/folder ${i}` : `/home/p/f${i}.${exts[i % 5]}`;
        await backend.writeShortcut(kind, { uid, slot: i % 12, label: `${kind} ${i}`, url, date: new Date(Date.now() - i * 1000) });
      }
    } finally {
      await backend.close();
    }
    const drawn = (rows) => rows.length === 12 && rows.flatMap((r) => [...r.links, ...r.carpetas, ...r.archivos]).length === 100;
    const first = await startApp({ dataDir });
    try {
      await signIn(first.driver, EMAIL, PASSWORD);
      await waitForBoard(first.driver, drawn, 'the board', 60000);
      await closeWindow(first);
    } finally {
      await first.stop();
    }
    for (let run = 0; run < 3; run++) {
      const a = await startApp({ dataDir });
      try {
        await waitForBoard(a.driver, drawn, 'the board (remembered)', 60000);
        const seen = await a.driver.executeScript('return performance.now()');
        await new Promise((r) => setTimeout(r, 1500));
        const entries = await a.driver.executeScript(`
          const nav = performance.getEntriesByType('navigation')[0];
          const out = [['navigation: response end', nav.responseEnd], ['DOMContentLoaded', nav.domContentLoadedEventEnd], ['load', nav.loadEventEnd]];
          for (const p of performance.getEntriesByType('paint')) out.push([p.name, p.startTime]);
          for (const m of performance.getEntriesByType('mark')) out.push([m.name, m.startTime]);
          const groups = new Map();
          for (const r of performance.getEntriesByType('resource')) {
            const name = /s2\\/favicons/.test(r.name) ? 'favicons' : r.name.replace(/^[a-z]+:\\/\\/[^/]*/, '');
            const g = groups.get(name) ?? { n: 0, start: Infinity, end: 0 };
            g.n++; g.start = Math.min(g.start, r.startTime); g.end = Math.max(g.end, r.responseEnd);
            groups.set(name, g);
          }
          for (const [name, g] of groups) out.push([name + (g.n > 1 ? ' (' + g.n + ')' : ''), g.start, g.end]);
          return out;`);
        entries.push(['the full board seen by the driver (at most)', seen]);
        console.log(`\nrun ${run + 1} (ms since the navigation began):`);
        for (const [name, t0, t1] of entries.sort((x, y) => x[1] - y[1])) {
          console.log(`  ${t0.toFixed(0).padStart(6)}${t1 === undefined ? '       ' : ' ' + t1.toFixed(0).padStart(6)}  ${name}`);
        }
        const idle = await idleRequests(a.driver, 2000);
        console.log(`  the idle board over 2 s: ${idle.length ? idle.map(([what, n]) => `${n} x ${what}`).join('; ') : 'nothing asked for'}`);
        await closeWindow(a);
      } finally {
        await a.stop();
      }
    }
  } finally {
    removeDir(dataDir);
  }
}

main().catch((err) => {
  console.error(`start profile: ${err.stack ?? err}`);
  process.exit(1);
});
