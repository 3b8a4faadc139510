// The board of a new account on the embedded backend: the starting
// template's twelve rows over today's background, and shortcuts written by a
// second process on the same data directory (the backend's harness) drawn in
// their rows and groups, newest first, without a reload; what a user stored
// is drawn as text and never run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { withApp, tempDir, removeDir } from '../lib/app.mjs';
import { waitFor } from '../lib/page.mjs';
import { readDocument } from '../lib/localBackend.mjs';
import { dayBackground, openHarness, signUp, waitForBoard, waitForRows } from '../lib/dashboard.mjs';

const GLOBE = '/img/accesos/nofavicon.png';
const FOLDER = '/img/accesos/carpeta.png';
const MARKUP = '<img src=x onerror=alert(1)>';

const titles = (list) => list.map((s) => s.title);
/** The tooltip of a folder or file shortcut whose path is not there (none of the made-up paths here is). */
const gone = (label) => `${label} (no encontrado)`;
const allGone = (list) => list.every((s) => s.title?.endsWith(' (no encontrado)'));
const rowOf = (rows, template, slot) => rows[template.folders.findIndex((f) => f.id === slot)];

test('a new account: the starting template over today\'s background, then shortcuts from a second process', async (t) => {
  const dataDir = tempDir();
  const account = { nombre: 'Ana', apellido: 'Ruiz', email: 'board.owner@example.com', password: 'board-pass-1', lang: 'es' };
  try {
    await withApp({ dataDir }, async (app) => {
      const { driver } = app;
      await signUp(driver, account);
      const template = readDocument(dataDir, 'templates', '0')?.data;
      assert.ok(template && template.folders.length === 12, 'template "0" is not stored with twelve slots');

      await t.test('twelve rows in the template\'s order, Spanish labels, the starting category names', async () => {
        const rows = await waitForRows(driver);
        assert.deepEqual(
          rows.map((r) => [r.label, r.avatar]),
          template.folders.map((f) => [f.label_es, `/templates/0/images/folders/${f.img}`]),
        );
        for (const r of rows) {
          // "Click para editar" has 17 characters: cut at 15.
          assert.equal(r.category, 'Click para edit...');
          assert.equal(r.add, '+');
          assert.ok(r.hasPencil, 'a row without its pencil');
          assert.deepEqual([r.links, r.carpetas, r.archivos], [[], [], []]);
        }
        const pictures = await waitForBoard(
          driver,
          () => driver.executeScript(
            "return [...document.querySelectorAll('#folderList .folderAvatar')].every((i) => i.complete && i.naturalWidth > 0)",
          ),
          'every slot picture decoded',
        );
        assert.ok(pictures);
      });

      await t.test('today\'s background is on the container, and its picture decodes when the store holds it', async () => {
        // The day as the page's clock has it (the dashboard reads the same clock).
        const day = await driver.executeScript('return new Date().getDate()');
        const bg = await dayBackground(driver);
        assert.equal(bg.path, `/templates/0/images/backgrounds/${day}.jpg`);
        if (bg.type === 'image/jpeg') {
          assert.equal(bg.error, undefined, `the picture of day ${day} did not load`);
          assert.ok(bg.width > 0 && bg.height > 0);
        } else {
          // A day the store has no picture for: the path is still the day's, and nothing decodes.
          t.diagnostic(`the UI file store holds no background for day ${day} (answered ${bg.type})`);
          assert.equal(bg.error, 'the picture did not load');
        }
      });

      const backend = await openHarness(dataDir);
      try {
        const { uid } = await backend.signIn(account.email, account.password);
        // A mark on the document: it is gone if anything reloads the page.
        await driver.executeScript('window.__sameDocument = true; window.__alerts = []; window.alert = (m) => window.__alerts.push(String(m));');
        const base = Date.now() - 60000;
        const at = (s) => new Date(base + s * 1000);
        const ids = {};
        const write = async (name, kind, shortcut) => {
          ids[name] = await backend.writeShortcut(kind, { uid, ...shortcut });
        };

        await t.test('shortcuts written elsewhere appear in their row and group, newest first', async () => {
          // Written out of date order: the board orders by edit_date.
          await write('mid', 'links', { slot: 3, label: 'Projects', url: 'https://example.com/mid', date: at(2) });
          await write('new', 'links', { slot: 3, label: 'Documents', url: 'https://example.com/new', date: at(3) });
          await write('old', 'links', { slot: 3, label: 'Old site', url: 'https://example.com/old', date: at(1) });
          await write('f1', 'folders', { slot: 3, label: 'Music', url: '/home/ana/Music', date: at(1) });
          await write('f2', 'folders', { slot: 3, label: 'Downloads', url: '/home/ana/Downloads', date: at(2) });
          await write('pdf', 'archivos', { slot: 3, label: 'Invoice', url: '/home/ana/invoice.pdf', date: at(1) });
          await write('PDF', 'archivos', { slot: 5, label: 'Upper', url: '/home/ana/INVOICE.PDF', date: at(2) });
          await write('bare', 'archivos', { slot: 5, label: 'Plain', url: '/home/ana/my.docs/README', date: at(1) });
          // The slot as text, and a slot no template has: in no row.
          await write('text', 'links', { slot: '3', label: 'As text', url: 'https://example.com/t', date: at(4) });
          await write('none', 'links', { slot: 99, label: 'Nowhere', url: 'https://example.com/n', date: at(4) });

          const rows = await waitForBoard(
            driver,
            (r) => rowOf(r, template, 3).links.length === 3 && rowOf(r, template, 5).archivos.length === 2 &&
              rowOf(r, template, 3).carpetas.length === 2 && rowOf(r, template, 3).archivos.length === 1 &&
              [rowOf(r, template, 3).carpetas, rowOf(r, template, 3).archivos, rowOf(r, template, 5).archivos].every(allGone),
            'the written shortcuts on the board, their made-up paths checked',
          );
          const row3 = rowOf(rows, template, 3);
          assert.deepEqual(titles(row3.links), ['Documents', 'Projects', 'Old site']);
          // Labels over 8 characters are cut to 6 and "...".
          assert.deepEqual(row3.links.map((s) => s.text), ['Docume...', 'Projects', 'Old site']);
          assert.deepEqual(titles(row3.carpetas), [gone('Downloads'), gone('Music')]);
          assert.deepEqual(titles(row3.archivos), [gone('Invoice')]);
          assert.deepEqual(titles(rowOf(rows, template, 5).archivos), [gone('Upper'), gone('Plain')]);
          const shown = rows.flatMap((r) => [...r.links, ...r.carpetas, ...r.archivos]).length;
          assert.equal(shown, 8, 'a shortcut with a text slot or an unknown slot is on the board');
          assert.equal(await driver.executeScript('return window.__sameDocument === true'), true, 'the page was reloaded');
        });

        await t.test('icons: the globe for websites offline, the folder picture, file-type icons', async () => {
          const rows = await waitForBoard(
            driver,
            (r) =>
              rowOf(r, template, 3).links.every((s) => new URL(s.icon, 'orvanti://localhost/').pathname === GLOBE && s.loaded) &&
              // File-type icons come once their tables have loaded, after the board.
              [...rowOf(r, template, 3).archivos, ...rowOf(r, template, 5).archivos].every((s) => s.icon && s.loaded),
            'the globe on every website shortcut and an icon on every file shortcut',
          );
          const row3 = rowOf(rows, template, 3);
          assert.deepEqual(row3.links.map((s) => s.alt), ['link', 'link', 'link']);
          assert.deepEqual(row3.carpetas.map((s) => [s.icon, s.alt, s.loaded]), [[FOLDER, 'carpeta', true], [FOLDER, 'carpeta', true]]);
          const [pdf] = row3.archivos;
          const [upper, bare] = rowOf(rows, template, 5).archivos;
          for (const s of [pdf, upper, bare]) {
            assert.match(s.icon, /^data:image\/svg\+xml;base64,/);
            assert.equal(s.alt, 'imgAcceso');
            assert.ok(s.loaded, `the icon of ${s.title} does not decode`);
          }
          assert.notEqual(pdf.icon, upper.icon, 'the extension in capitals gives the PDF icon');
          assert.equal(upper.icon, bare.icon, 'PDF in capitals and no extension both give the generic icon');
        });

        await t.test('an edit from elsewhere moves the shortcut to the front', async () => {
          const reply = await backend.request('store.set', {
            path: `links/${ids.old}`,
            fields: { edit_date: { timestampValue: new Date().toISOString() }, label: { stringValue: 'Renamed' } },
            merge: true,
          });
          assert.equal(reply.ok, true, JSON.stringify(reply.error));
          const rows = await waitForBoard(driver, (r) => rowOf(r, template, 3).links[0]?.title === 'Renamed', 'the edited shortcut first');
          assert.deepEqual(titles(rowOf(rows, template, 3).links), ['Renamed', 'Documents', 'Projects']);
        });

        await t.test('markup and javascript: in a shortcut are shown as text and never run', async () => {
          await write('markup', 'links', { slot: 0, label: MARKUP, url: 'javascript:alert(1)', date: new Date() });
          await write('markupFolder', 'folders', { slot: 0, label: MARKUP, url: `/tmp/${MARKUP}`, date: new Date() });
          // Not text at all: the rest of the board is drawn.
          await write('number', 'archivos', { slot: 0, label: { integerValue: '42' }, url: { booleanValue: true }, date: new Date() });
          const rows = await waitForBoard(
            driver,
            (r) => r[0].links.length === 1 && r[0].carpetas.length === 1 && allGone(r[0].carpetas),
            'the markup shortcuts, the folder\'s path checked',
          );
          assert.deepEqual(titles([rows[0].links[0], rows[0].carpetas[0]]), [MARKUP, gone(MARKUP)]);
          for (const s of [rows[0].links[0], rows[0].carpetas[0]]) assert.equal(s.text, '<img s...');
          const injected = await driver.executeScript(`
            const board = document.getElementById('folderList');
            return {
              images: [...board.querySelectorAll('img')].filter((i) => i.getAttribute('src') === 'x').length,
              handlers: [...board.querySelectorAll('*')].filter((e) => e.hasAttribute('onerror')).length,
              scriptLinks: document.querySelectorAll('a[href^="javascript:" i], [src^="javascript:" i]').length,
            };`);
          assert.deepEqual(injected, { images: 0, handlers: 0, scriptLinks: 0 });

          // Clicking it hands the text to the host, which opens nothing.
          const openCalls = async () => (await app.hostCallMethods()).filter((m) => m === 'openPath').length;
          const opened = await openCalls();
          await driver.executeScript(
            "[...document.querySelectorAll('#folderList .links .acceso .txtCenter')].find((l) => l.getAttribute('data-title') === arguments[0]).parentElement.click()",
            MARKUP,
          );
          await waitFor(async () => (await openCalls()) > opened, 'the click handed to openPath');
          await sleep(500); // the host's answer
          assert.deepEqual(await driver.executeScript('return window.__alerts'), [], 'alert ran');
          assert.equal(await driver.executeScript('return window.__sameDocument === true && location.protocol'), 'orvanti:');
          assert.equal((await waitForRows(driver)).length, 12);
        });
      } finally {
        await backend.close();
      }
    });
  } finally {
    removeDir(dataDir);
  }
});
