// Timings of the shortcut dialogs in the real program on the embedded
// backend (run by scripts/bench.d/51-shortcut-dialogs, under an Xvfb of its own):
//   - opening the add dialog (the "+" of a row), the edit dialog and the
//     delete confirmation (their context-menu entries) until the dialog is
//     laid out, and until the frame after it has been drawn;
//   - a create ("Create access") until the new shortcut is laid out on the
//     board.
// Each is measured inside the page with performance.now(), RUNS times after
// WARMUP unmeasured runs; the medians (and 90th percentiles) are printed.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { withApp, tempDir, removeDir } from '../e2e/lib/app.mjs';
import { byId, waitFor } from '../e2e/lib/page.mjs';
import { fill, followLink, waitForSignedIn } from '../e2e/lib/screens.mjs';

const RUNS = Number(process.env.ORVANTI_BENCH_RUNS || 30);
const WARMUP = 5;

// In the page: one measured action. `laid` is the time from the action to
// the end of the style and layout work it caused (forced by reading the
// drawn element's box); `frame` to the frame after it (a requestAnimationFrame
// callback, then a task).
const MEASURE = `
const [what, label, done] = arguments;
const byId = (id) => document.getElementById(id);
const afterFrame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const block = (text) =>
  Array.from(document.querySelectorAll('#folderList .accesoBlock')).find((b) => b.querySelector('.txtCenter').textContent === text);
const menu = (text, index) => {
  const b = block(text);
  b.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: 30, clientY: 30 }));
  return document.querySelectorAll('.contextMenu .contextMenuItem')[index];
};
(async () => {
  let t0, laid, split;
  if (what === 'create') {
    byId('folderList').querySelectorAll('.addIcon')[1].click();
    const kind = byId('formControlType');
    kind.value = 'link';
    kind.dispatchEvent(new Event('change', { bubbles: true }));
    await afterFrame();
    const set = (id, v) => {
      const input = byId(id);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, v);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    set('formControlLabel', label);
    set('formControlUrl', 'https://' + label + '.example');
    await afterFrame();
    const shown = new Promise((resolve, reject) => {
      setTimeout(() => reject(new Error('not on the board: ' + JSON.stringify([byId('formControlLabel').value, byId('formControlUrl')?.value, byId('addAccesoModal').classList.contains('show')]))), 5000);
      const seen = new MutationObserver(() => {
        const b = block(label);
        if (!b) return;
        seen.disconnect();
        b.getBoundingClientRect();
        resolve(performance.now());
      });
      seen.observe(byId('folderList'), { childList: true, subtree: true, characterData: true });
    });
    // Where the time goes: the write's host call sent, the store's
    // notification back in the page, the shortcut laid out on the board.
    let sent = NaN;
    let notified = NaN;
    const onCall = () => { if (isNaN(sent)) sent = performance.now() - t0; };
    const onEvent = () => { if (isNaN(notified)) notified = performance.now() - t0; };
    window.addEventListener('orvanti-host-call', onCall, true);
    window.addEventListener('orvanti-host-event', onEvent, true);
    t0 = performance.now();
    byId('submitModalForm').click();
    const handled = performance.now() - t0;
    laid = (await shown) - t0;
    window.removeEventListener('orvanti-host-call', onCall, true);
    window.removeEventListener('orvanti-host-event', onEvent, true);
    split = { handled, sent, notified };
  } else {
    const [dialog, entry] = {
      add: ['addAccesoModal', () => byId('folderList').querySelectorAll('.addIcon')[1]],
      edit: ['editAccesoModal', () => menu(label, 0)],
      del: ['delConfirmModal', () => menu(label, 1)],
    }[what];
    const control = entry();
    t0 = performance.now();
    control.click();
    byId(dialog).querySelector('.modal-content').getBoundingClientRect();
    laid = performance.now() - t0;
    if (!byId(dialog).classList.contains('show')) return done({ error: dialog + ' did not open' });
  }
  await afterFrame();
  const frame = performance.now() - t0;
  for (const id of ['formAddAccessCloseBtn', 'editAccessCloseBtn', 'delConfirmCloseBtn']) {
    if (byId(id).closest('.modal').classList.contains('show')) byId(id).click();
  }
  await afterFrame();
  done({ laid, frame, split });
})().catch((e) => done({ error: String(e) }));
`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p90 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil(xs.length * 0.9) - 1)];

async function measure(driver, what, labelOf) {
  const laid = [];
  const frame = [];
  const handled = [];
  const sent = [];
  const notified = [];
  for (let i = 0; i < WARMUP + RUNS; i++) {
    const r = await driver.executeAsyncScript(MEASURE, what, labelOf(i));
    if (r.error) throw new Error(`${what}: ${r.error}`);
    if (i >= WARMUP) {
      laid.push(r.laid);
      frame.push(r.frame);
      if (r.split) {
        handled.push(r.split.handled);
        sent.push(r.split.sent);
        notified.push(r.split.notified);
      }
    }
  }
  return { laid, frame, handled, sent, notified };
}

const root = tempDir('orvanti-dialogs-bench-');
try {
  const dataDir = join(root, 'data');
  mkdirSync(dataDir);
  await withApp({ dataDir }, async (app) => {
    const { driver } = app;
    await followLink(driver, '/register');
    await fill(driver, 'inputName', 'Ben');
    await fill(driver, 'inputLastname', 'Ch');
    await fill(driver, 'inputEmail', 'bench@example.com');
    await fill(driver, 'inputPassword', 'bench-pass-1');
    await (await byId(driver, 'btnSubmit')).click();
    await waitForSignedIn(driver);
    await waitFor(
      () => driver.executeScript("return document.querySelectorAll('#folderList .addIcon').length === 12"),
      'the board',
      15000,
    );
    await driver.manage().setTimeouts({ script: 30000 });

    const results = {};
    results['create to the shortcut on the board'] = await measure(driver, 'create', (i) => `b${i}`);
    results['open the add dialog'] = await measure(driver, 'add', () => '');
    results['open the edit dialog'] = await measure(driver, 'edit', () => 'b0');
    results['open the delete confirmation'] = await measure(driver, 'del', () => 'b1');

    console.log(`dialogs bench: ${RUNS} runs each after ${WARMUP} unmeasured, ms`);
    console.log('  what                                   laid out: median  p90 | next frame: median  p90');
    for (const [what, { laid, frame }] of Object.entries(results)) {
      const f = (x) => x.toFixed(1).padStart(6);
      console.log(
        `  ${what.padEnd(38)} ${f(median(laid))}  ${f(p90(laid))} |          ${f(median(frame))}  ${f(p90(frame))}`,
      );
    }
    const { handled, sent, notified } = results['create to the shortcut on the board'];
    console.log(
      `  create, medians: click handled (dialog closed and reset drawn) ${median(handled).toFixed(1)}, ` +
        `host call sent ${median(sent).toFixed(1)}, store's notification in the page ` +
        `${median(notified).toFixed(1)}, shortcut laid out ${median(results['create to the shortcut on the board'].laid).toFixed(1)}`,
    );
  });
} finally {
  removeDir(root);
}
