// Timings of import and export in the real program on the embedded backend
// (run by scripts/bench.d/52-transfer, under an Xvfb of its own), side by side
// in one run:
//   - import of a 2,000-bookmark file (ten folders of 200, each proposed for
//     the row of its name), from the chooser's answer to the last shortcut
//     drawn on the board, with the longest gap between two drawn frames
//     meanwhile (how long the window did not answer);
//   - reading and previewing a 10 MB file of 20,000 links, from the
//     chooser's answer to the preview drawn (median of RUNS);
//   - export of the 2,000 shortcuts, from the save chooser's answer to the
//     result drawn (the file written).
// The times are taken inside the page with performance.now(); the chooser's
// answer is the page's first host reply after the action's button.
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { withApp, removeDir } from '../e2e/lib/app.mjs';
import { waitFor } from '../e2e/lib/page.mjs';
import { chooseInHome, saveAs } from '../e2e/lib/chooser.mjs';
import { signUp } from '../e2e/tests/dashboard-shortcuts.test.mjs';
import { atChooser, openTransfer, rowNames, startAction, transferFolders } from '../e2e/tests/transfer-steps.mjs';

const RUNS = Number(process.env.ORVANTI_BENCH_RUNS || 3);

const escape = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** A bookmark file of `folders` folders (named by `nameOf`) of `perFolder` links, each link padded by `pad` characters. */
function bookmarkFile(folders, perFolder, nameOf, pad = 0) {
  const filler = 'x'.repeat(pad);
  const parts = [
    '<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">\n<DL><p>\n',
  ];
  for (let f = 0; f < folders; f++) {
    parts.push(`    <DT><H3 ADD_DATE="1700000000">${escape(nameOf(f))}</H3>\n    <DL><p>\n`);
    for (let i = 0; i < perFolder; i++) {
      const q = pad > 0 ? `?q=${filler}` : '';
      parts.push(
        `        <DT><A HREF="https://site${f}.example/page/${i}${q}" ADD_DATE="${1700000000 + i}">Page ${f}.${i}</A>\n`,
      );
    }
    parts.push('    </DL><p>\n');
  }
  parts.push('</DL><p>\n');
  return parts.join('');
}

// In the page: marks the chooser's answer (the first host reply), the
// element `until` drawn (and, with `count`, that many shortcuts on the
// board), clicking `then` once `until` is there, and the longest frame gap.
const PROBE = `
const [until, then, count] = arguments;
const p = (window.__probe = { answer: NaN, shown: NaN, drawn: NaN, confirmed: NaN, end: NaN, maxGap: 0 });
const onReply = () => { if (isNaN(p.answer)) p.answer = performance.now(); };
document.addEventListener('orvanti-host-reply', onReply, true);
let last = performance.now();
const frame = (t) => {
  if (!isNaN(p.answer)) p.maxGap = Math.max(p.maxGap, t - last);
  last = t;
  if (isNaN(p.end)) requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
const check = () => {
  if (isNaN(p.shown) && document.getElementById(until)) {
    p.shown = performance.now();
    if (then) document.getElementById(then).click();
  }
  if (isNaN(p.confirmed) && document.getElementById('transferResult')) p.confirmed = performance.now();
  if (!isNaN(p.shown) && isNaN(p.drawn)) {
    if (!count || document.querySelectorAll('#folderList .accesoBlock').length >= count) p.drawn = performance.now();
  }
  if (!isNaN(p.drawn) && (!count || !isNaN(p.confirmed))) {
    p.end = performance.now();
    seen.disconnect();
    document.removeEventListener('orvanti-host-reply', onReply, true);
  }
};
const seen = new MutationObserver(check);
seen.observe(document.body, { childList: true, subtree: true });
`;

async function probe(driver, until, then = null, count = 0) {
  await driver.executeScript(PROBE, until, then, count);
}

const probed = (driver, timeoutMs = 120000) =>
  waitFor(
    async () => {
      const p = await driver.executeScript('return window.__probe');
      return Number.isFinite(p.end) ? p : null;
    },
    'the measured action to finish',
    timeoutMs,
    50,
  );

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(0).padStart(6)} ms`;

const { root, home, dataDir } = transferFolders();
try {
  await withApp({ dataDir, env: { HOME: home } }, async ({ driver }) => {
    await signUp(driver, 'bench@example.com', 30000);
    const names = await rowNames(driver);
    writeFileSync(
      join(home, 'b2000.html'),
      bookmarkFile(10, 200, (f) => names[f]),
    );
    const big = bookmarkFile(20, 1000, (f) => `Folder ${f}`, 420);
    writeFileSync(join(home, 'b20000.html'), big);

    // Reading and previewing the 10 MB file.
    const preview = [];
    for (let i = 0; i < RUNS; i++) {
      await openTransfer(driver);
      await probe(driver, 'transferImportPreview');
      await startAction(driver, 'transferImport');
      await atChooser(() => chooseInHome('b20000.html'));
      const p = await probed(driver);
      preview.push({ total: p.shown - p.answer, gap: p.maxGap });
      await startAction(driver, 'transferBack');
      await (await driver.findElement({ id: 'transferCloseBtn' })).click();
    }

    // Import of 2,000 into ten rows.
    await openTransfer(driver);
    await probe(driver, 'transferImportPreview', 'transferStartImport', 2000);
    await startAction(driver, 'transferImport');
    await atChooser(() => chooseInHome('b2000.html'));
    const imp = await probed(driver);

    // Export of the 2,000.
    await waitFor(
      () => driver.executeScript("return !!document.getElementById('transferResult')"),
      'the import result',
    );
    await startAction(driver, 'transferBack');
    await probe(driver, 'transferResult');
    await startAction(driver, 'transferExport');
    await atChooser(() => saveAs('out.html'));
    const exp = await probed(driver);
    if (!existsSync(join(home, 'out.html'))) throw new Error('the export wrote no file');

    console.log(`transfer bench (embedded backend; times in the page from the chooser's answer)`);
    console.log(
      `  10 MB file, 20,000 links: read and preview drawn, median of ${RUNS}  ${ms(median(preview.map((p) => p.total)))}` +
        `   (longest frame gap ${ms(median(preview.map((p) => p.gap)))})`,
    );
    console.log(`  import 2,000 bookmarks: preview drawn                        ${ms(imp.shown - imp.answer)}`);
    console.log(
      `  import 2,000 bookmarks: to the last shortcut drawn           ${ms(imp.drawn - imp.answer)}` +
        `   (longest frame gap ${ms(imp.maxGap)})`,
    );
    console.log(`  import 2,000 bookmarks: to every write confirmed             ${ms(imp.confirmed - imp.answer)}`);
    console.log(`  export 2,000 shortcuts: file written and result drawn        ${ms(exp.drawn - exp.answer)}`);
  });
} finally {
  removeDir(root);
}
