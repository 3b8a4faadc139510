// Browser bookmarks in and out on the real program with its embedded
// backend: a bookmark file picked in GTK's own chooser, previewed with its
// folders and counts, imported into two rows; then the board exported
// through the save chooser, the written file read back, and imported into
// Chromium (when it is installed), which must show the same bookmarks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { withApp, removeDir } from '../lib/app.mjs';
import { waitFor } from '../lib/page.mjs';
import { query, plainFields, readDocument, uidOf } from '../lib/localBackend.mjs';
import { chooseInHome, saveAs } from '../lib/chooser.mjs';
import { signUp, labelsIn } from './dashboard-shortcuts.test.mjs';
import {
  atChooser,
  closeTransfer,
  transferFolders,
  openTransfer,
  previewTree,
  resultOf,
  rowNames,
  sendFolderTo,
  startAction,
  textIn,
} from './transfer-steps.mjs';
import { chromiumImport, chromiumUnavailable } from './transfer-chromium.mjs';

// A site icon as browsers write it into their exports, made large: with four
// of them the file is longer than one piece of the reader's parser, so the
// real engine reads it in pieces.
const ICON = `ICON="data:image/png;base64,${'QUFB'.repeat(80000)}"`;

// A browser's export: two folders (one nested), a loose bookmark, a
// duplicate written otherwise, a bookmarklet, a place: query, a local file,
// an entity and markup in titles.
const BOOKMARKS = `<!DOCTYPE NETSCAPE-Bookmark-file-1>
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks</H1>
<DL><p>
    <DT><H3 ADD_DATE="1700000000" LAST_MODIFIED="1700000900">Lectura</H3>
    <DL><p>
        <DT><A HREF="https://news.example.com/today" ADD_DATE="1700000101" LAST_MODIFIED="1700000201" ${ICON}>Diario &amp; más</A>
        <DT><A HREF="HTTPS://NEWS.example.com:443/today/" ADD_DATE="1700000102">Diario again</A>
        <DT><A HREF="javascript:alert(1)" ADD_DATE="1700000103">Bookmarklet</A>
        <DT><H3 ADD_DATE="1700000200">Deep</H3>
        <DL><p>
            <DT><A HREF="https://deep.example.org/" ADD_DATE="1700000301" ${ICON}>&lt;b&gt;Deep&lt;/b&gt; ünïcode</A>
        </DL><p>
    </DL><p>
    <DT><H3 ADD_DATE="1700001000">Tools</H3>
    <DL><p>
        <DT><A HREF="https://tools.example.net/" ADD_DATE="1700001101" ${ICON}>Tools site</A>
        <DT><A HREF="place:sort=8&amp;maxResults=10">Recent</A>
        <DT><A HREF="file:///etc/hosts" ADD_DATE="1700001102">Hosts</A>
    </DL><p>
    <DT><A HREF="https://loose.example/" ADD_DATE="1700002001" ${ICON}>Loose one</A>
</DL><p>
`;

/** The stored shortcuts of one collection as [label, url, row, add_date seconds]. */
function stored(dataDir, collection) {
  const rows = query(dataDir, `SELECT fields FROM documents WHERE collection='${collection}'`);
  return rows
    .map((r) => plainFields(JSON.parse(r.fields)))
    .map((f) => [f.label, f.url, f.id_folder, f.add_date ? Math.floor(new Date(f.add_date).getTime() / 1000) : null]);
}

/**
 * The board of `uid` as a browser should show its export: one folder per row
 * named as the row, each [title, address, added seconds], in one order.
 */
function boardAsBookmarks(dataDir, uid) {
  const categorias = readDocument(dataDir, 'users', uid).data.categorias;
  const folders = new Map();
  for (const kind of ['links', 'folders', 'archivos']) {
    for (const r of query(dataDir, `SELECT fields FROM documents WHERE collection='${kind}'`)) {
      const f = plainFields(JSON.parse(r.fields));
      if (f.id_user !== uid) continue;
      let url = f.url;
      if (kind !== 'links') url = pathToFileURL(f.url).href + (kind === 'folders' && !f.url.endsWith('/') ? '/' : '');
      const name = categorias[String(f.id_folder)];
      if (!folders.has(name)) folders.set(name, []);
      folders.get(name).push([f.label, url, Math.floor(new Date(f.add_date ?? f.edit_date).getTime() / 1000)]);
    }
  }
  return [...folders].map(([name, items]) => [name, items.sort()]).sort();
}

const sortedTree = (tree) => tree.map(([name, items]) => [name, [...items].sort()]).sort();

test('a bookmark file goes into two rows through the chooser, and the board comes out as a bookmark file', async (t) => {
  const { root, home, dataDir } = transferFolders();
  try {
    assert.ok(BOOKMARKS.length > 1024 * 1024, 'the file is longer than one piece of the parser');
    writeFileSync(join(home, 'bookmarks.html'), BOOKMARKS);

    await withApp({ dataDir, env: { HOME: home } }, async ({ driver }) => {
      const email = 'transfer@example.com';
      await signUp(driver, email);
      const uid = uidOf(dataDir, email);
      const names = await rowNames(driver);

      await openTransfer(driver);
      await startAction(driver, 'transferImport');
      await atChooser(() => chooseInHome('bookmarks.html'));
      await waitFor(() => textIn(driver, 'transferImportPreview'), 'the preview', 15000);
      assert.deepEqual(await previewTree(driver), [
        ['', null, '(1)'],
        ['0', 'Lectura', '(3 here, 4 in all)'],
        ['0/0', 'Deep', '(1 here, 1 in all)'],
        ['1', 'Tools', '(3 here, 3 in all)'],
      ]);
      // The rows' slots, in board order, as the choice lists offer them.
      const slots = await driver.executeScript(
        "return Array.from(document.querySelectorAll('#transferChoice-loose option')).map((o) => o.value).filter((v) => v !== 'skip').map(Number)",
      );
      assert.equal(slots.length, names.length);
      // Markup in a title is its text: no element made of it.
      assert.equal(
        await driver.executeScript("return document.querySelectorAll('#transferImportPreview b').length"),
        0,
      );

      // Lectura (with Deep) and the loose one to the first row, Tools to the third.
      await sendFolderTo(driver, '', names[0]);
      await sendFolderTo(driver, '0', names[0]);
      await sendFolderTo(driver, '1', names[2]);
      await waitFor(
        async () => (await textIn(driver, 'transferWillImport')) === '5 shortcuts will be imported.',
        'the count to import',
      );
      assert.equal(
        await textIn(driver, 'transferDuplicates'),
        'Duplicates skipped: 1 (already in the row: 0, twice in the file: 1).',
      );
      assert.equal(
        await textIn(driver, 'transferNotWebsites'),
        'Not websites, left out: 2 (javascript: 1, place: 1, data: 0, no address: 0, other: 0).',
      );
      assert.deepEqual(
        await driver.executeScript(
          "return Array.from(document.querySelectorAll('#transferPerRow li')).map((li) => li.textContent)",
        ),
        [`${names[0]}: 3 shortcuts`, `${names[2]}: 2 shortcuts`],
      );

      await startAction(driver, 'transferStartImport');
      const imported = await resultOf(driver);
      assert.equal(imported.ok, true, imported.lines.join(' / '));
      assert.equal(imported.lines[0], 'Imported: 5 shortcuts. Skipped: 3.');

      await waitFor(
        async () => (await labelsIn(driver, 0, 'links')).length === 3,
        'three websites in the first row',
        15000,
      );
      assert.deepEqual(await labelsIn(driver, 2, 'archivos'), ['Hosts']);
      const [first, third] = [slots[0], slots[2]];
      assert.deepEqual(stored(dataDir, 'links').sort(), [
        ['<b>Deep</b> ünïcode', 'https://deep.example.org/', first, 1700000301],
        ['Diario & más', 'https://news.example.com/today', first, 1700000101],
        ['Loose one', 'https://loose.example/', first, 1700002001],
        ['Tools site', 'https://tools.example.net/', third, 1700001101],
      ]);
      const files = query(dataDir, "SELECT fields FROM documents WHERE collection='archivos'").map((r) =>
        plainFields(JSON.parse(r.fields)),
      );
      assert.deepEqual(
        files.map((f) => [f.label, f.url, f.id_user]),
        [['Hosts', '/etc/hosts', uid]],
      );

      // Out again: the save chooser, then the written file.
      await startAction(driver, 'transferBack');
      await startAction(driver, 'transferExport');
      await atChooser(() => saveAs('exported.html'));
      const exported = await resultOf(driver);
      assert.equal(exported.ok, true, exported.lines.join(' / '));
      assert.equal(exported.lines[0], `5 shortcuts saved to ${join(home, 'exported.html')}`);
      const text = readFileSync(join(home, 'exported.html'), 'utf8');
      assert.match(text, /^<!DOCTYPE NETSCAPE-Bookmark-file-1>/);
      const folders = [...text.matchAll(/<H3[^>]*>([^<]*)<\/H3>/g)].map((m) => m[1]);
      // The two rows, unnamed before, took their folders' names in the import.
      assert.deepEqual(folders, ['Lectura', 'Tools']);
      const categorias = readDocument(dataDir, 'users', uid).data.categorias;
      assert.deepEqual([categorias[String(first)], categorias[String(third)]], ['Lectura', 'Tools']);
      assert.ok(
        text.includes(
          '<A HREF="https://news.example.com/today" ADD_DATE="1700000101" LAST_MODIFIED="1700000201">Diario &amp; más</A>',
        ),
        text,
      );
      assert.ok(text.includes('>&lt;b&gt;Deep&lt;/b&gt; ünïcode</A>'), text);
      assert.ok(text.includes('<A HREF="file:///etc/hosts" ADD_DATE="1700001102"'), text);
      await closeTransfer(driver);

      const unavailable = chromiumUnavailable();
      await t.test('Chromium imports the exported file as the board is', { skip: unavailable ?? false }, async () => {
        const imported = await chromiumImport(join(home, 'exported.html'), root, 'Lectura');
        // Chromium keeps the title, address, folder and ADD_DATE of each bookmark
        // (LAST_MODIFIED it does not store for links).
        assert.deepEqual(sortedTree(imported), boardAsBookmarks(dataDir, uid));
      });
    });
  } finally {
    removeDir(root);
  }
});
