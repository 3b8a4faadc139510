// Per-keystroke cost of the board's search in the program's own web view, on
// a board of 2,000 shortcuts (bench/search_board.mjs) written ahead through
// the embedded backend's harness, with 500 use counts: the queries of
// TYPED_QUERIES typed key by key through WebDriver (real key events in the
// web view), one key at a time, each query closed with Escape. Runs under the
// X display in $DISPLAY (scripts/bench.d/53-search-webview gives it one).
//
// Measured in the page, from the key event's first listener:
//   to the board redrawn: the key handled, the line and its list drawn, the
//     board's shortcuts dimmed, and the page's style and layout brought up to
//     date (read back at once after the key's task);
//   to the next frame: the same, plus the wait for the frame that shows it
//     and its painting.
// The typing is measured again with a transition on every property of a
// shortcut added (the board's former rules), side by side in the same run.
// For reference, the same run then measures the web engine alone restyling
// and repainting the whole board (every shortcut dimmed, then undimmed, by a
// script), and the typing again with the board's shortcuts unmarked, so that
// only the line and its list change.
// Website icons are answered by a local server (404: the grey globe).
// Figures go to standard output; nothing is asserted.
//
//   node bench/search_webview_bench.mjs   (env: ORVANTI_ROOT, SEARCH_BENCH_ROUNDS=4, SEARCH_BENCH_SHORTCUTS=2000)
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { removeDir, startApp, tempDir } from '../e2e/lib/app.mjs';
import { faviconServer, openHarness, redirectFavicons, signIn, userFields, waitForBoard } from '../e2e/lib/dashboard.mjs';
import { waitFor } from '../e2e/lib/page.mjs';
import { TYPED_QUERIES, boardOf, random, summary } from './search_board.mjs';

const ROUNDS = Number(process.env.SEARCH_BENCH_ROUNDS || 4);
const SHORTCUTS = Number(process.env.SEARCH_BENCH_SHORTCUTS || 2000);
const EMAIL = 'bench.search@example.com';
const PASSWORD = 'bench-search-pass';
const KINDS = ['links', 'folders', 'archivos'];
/** WebDriver's code for the Escape key (selenium-webdriver's Key.ESCAPE). */
const ESCAPE = '\uE00C';

// Each key event: the time from its first listener to the key handled (the
// page's listeners and what they drew, up to the microtasks after the last
// event of the key: keydown, or input for a typed character), to the state
// drawn and laid out (a task queued behind the key's own; a frame due before
// it is inside this time), then to the frame after it.
const PROBE = `
  if (!window.__searchProbe) {
    const samples = [];
    window.__searchProbe = samples;
    let current = null;
    const handled = () => {
      const mine = current;
      if (mine) queueMicrotask(() => { mine.handled = performance.now() - mine.start; });
    };
    window.addEventListener('keydown', (event) => {
      const start = performance.now();
      const mine = { start, handled: null };
      current = mine;
      setTimeout(() => {
        document.getElementById('folderList')?.getBoundingClientRect();
        document.getElementById('searchResultList')?.getBoundingClientRect();
        const drawn = performance.now();
        const line = document.getElementById('formControlSearch');
        const sample = { key: event.key, query: line ? line.value : null, handled: mine.handled, redrawn: drawn - start, frame: null };
        samples.push(sample);
        requestAnimationFrame(() => setTimeout(() => { sample.frame = performance.now() - start; }, 0));
      }, 0);
    }, true);
    window.addEventListener('keydown', handled);
    window.addEventListener('input', handled);
  }
`;

/** The board's rules as they were, for comparison: a transition on every property of a shortcut. */
const TRANSITION_ALL = '.acceso, .accesoBlock { transition: all 0.15s ease-in-out; }';

/** Waits in the page until sample `n` has its frame time; answers it. */
const sampleAt = (driver, n) =>
  driver.executeAsyncScript(
    `const [n, done] = arguments;
     const poll = () => {
       const s = window.__searchProbe[n];
       if (s && s.frame !== null) done(s); else setTimeout(poll, 5);
     };
     poll();`,
    n,
  );

async function writeBoard(dataDir) {
  const board = boardOf(SHORTCUTS);
  const backend = await openHarness(dataDir);
  const ids = [];
  try {
    const { uid } = await backend.createUser(EMAIL, PASSWORD);
    await backend.set(`users/${uid}`, userFields({ nombre: 'Bench', apellido: 'Search', lang: 'es' }));
    for (const kind of KINDS) {
      for (const shortcut of board[kind]) {
        const id = `bench${shortcut.uid}`;
        await backend.writeShortcut(kind, { id, uid, slot: shortcut.id_folder, label: shortcut.label, url: shortcut.url });
        ids.push(`${kind}/${id}`);
      }
    }
  } finally {
    await backend.close();
  }
  return ids;
}

/** 500 shortcuts with use counts, in the stored form of the search's counts. */
function useCounts(keys) {
  const rnd = random(7);
  const counts = {};
  for (let n = 0; n < 500; n++) counts[keys[Math.floor(rnd() * keys.length)]] = [1 + Math.floor(rnd() * 40), 1.7e12 + n];
  return JSON.stringify(counts);
}

const root = tempDir('orvanti-search-bench-');
const icons = await faviconServer({ known: [] });
try {
  const dataDir = join(root, 'data');
  mkdirSync(dataDir);
  const made = Date.now();
  const keys = await writeBoard(dataDir);
  console.log(`search web view bench: ${keys.length} shortcuts written in ${((Date.now() - made) / 1000).toFixed(1)} s`);
  const app = await startApp({ dataDir });
  try {
    const { driver } = app;
    await redirectFavicons(driver, icons.base);
    await driver.executeScript("localStorage.setItem('orvanti.shortcutUses', arguments[0])", useCounts(keys));
    await signIn(driver, EMAIL, PASSWORD);
    const count = (rows) => rows.reduce((n, r) => n + r.links.length + r.carpetas.length + r.archivos.length, 0);
    await waitForBoard(driver, (rows) => count(rows) === keys.length, `the ${keys.length} shortcuts on the board`, 120000);
    await driver.executeScript(PROBE);

    let n = 0;
    let wrong = 0;
    /** Types every query key by key, each closed with Escape; answers the samples after the first round. */
    const typeQueries = async () => {
      const typed = [];
      const closed = [];
      for (let round = 0; round < ROUNDS; round++) {
        for (const query of TYPED_QUERIES) {
          for (let end = 1; end <= query.length; end++) {
            await driver.actions().sendKeys(query[end - 1]).perform();
            const sample = await sampleAt(driver, n++);
            if (sample.query !== query.slice(0, end)) wrong++;
            if (round > 0) typed.push(sample);
          }
          await driver.actions().sendKeys(ESCAPE).perform();
          const sample = await sampleAt(driver, n++);
          if (sample.query !== null) wrong++;
          if (round > 0) closed.push(sample);
          await waitFor(
            () => driver.executeScript("return document.querySelectorAll('[data-search-dimmed]').length === 0"),
            'the board whole again',
          );
        }
      }
      return { typed, closed };
    };
    const report = (what, { typed, closed }) => {
      summary(`per keystroke, key event to the key handled${what}`, typed.map((s) => s.handled));
      summary(`per keystroke, key event to list and board redrawn${what}`, typed.map((s) => s.redrawn));
      summary(`per keystroke, key event to the next frame${what}`, typed.map((s) => s.frame));
      summary(`Escape, key event to the board whole again${what}`, closed.map((s) => s.redrawn));
    };

    const full = await typeQueries();
    // The same with the former rules added through the style sheet API (the
    // page's policy allows no inline style element), then taken off again.
    const setExtraRules = (css) =>
      driver.executeScript(
        `if (!window.__benchRules) {
           window.__benchRules = new CSSStyleSheet();
           document.adoptedStyleSheets = [...document.adoptedStyleSheets, window.__benchRules];
         }
         window.__benchRules.replaceSync(arguments[0]);`,
        css,
      );
    await setExtraRules(TRANSITION_ALL);
    const transitionAll = await typeQueries();
    await setExtraRules('');
    // The engine alone: every shortcut of the board dimmed and then undimmed
    // at once by a script, restyled and laid out, then to the next frame.
    const engine = await driver.executeAsyncScript(
      `const [rounds, done] = arguments;
       const shortcuts = [...document.querySelectorAll('[data-search-key]')];
       const board = document.getElementById('folderList');
       const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
       const pause = () => new Promise((r) => setTimeout(r, 300));
       (async () => {
         const out = { redrawn: [], frame: [] };
         for (let i = 0; i < rounds * 2; i++) {
           const start = performance.now();
           for (const e of shortcuts) e.toggleAttribute('data-search-dimmed', i % 2 === 0);
           board.getBoundingClientRect();
           out.redrawn.push(performance.now() - start);
           await frame();
           out.frame.push(performance.now() - start);
           await pause();
         }
         done(out);
       })();`,
      ROUNDS * 5,
    );
    // The search without the board: the shortcuts' keys taken off the page,
    // so the line and its list are drawn and nothing on the board changes.
    await driver.executeScript("document.querySelectorAll('[data-search-key]').forEach((e) => e.removeAttribute('data-search-key'))");
    const listOnly = await typeQueries();

    console.log(
      `search web view bench: ${TYPED_QUERIES.length} queries typed key by key, ${ROUNDS} rounds (the first warms up), 500 use counts`,
    );
    report('', full);
    report(' (a transition on every property of a shortcut, as before)', transitionAll);
    summary('the engine alone: all 2,000 shortcuts dimmed or undimmed, restyled', engine.redrawn);
    summary('the engine alone: all 2,000 shortcuts dimmed or undimmed, to the next frame', engine.frame);
    report(' (the board left undimmed: the line and its list only)', listOnly);
    if (wrong > 0) console.log(`search web view bench: ${wrong} keys left the line other than typed`);
  } finally {
    await app.stop();
  }
} finally {
  await icons.close();
  removeDir(root);
}
