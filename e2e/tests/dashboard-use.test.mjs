// Using the board on the embedded backend: a shortcut's context menu by a
// secondary click and by a one-second hold, closed by Escape; a click on a
// folder reaches the system's default handler; a file that is gone is drawn
// dimmed, and opening it shows a dismissable message naming it; Log Out ends on the English sign-in screen and signing in
// again shows the same board. Website icons come from a local stand-in for
// the favicon service. The account and its shortcuts are made ahead through
// the backend's harness, with a Spanish user document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import { withApp, tempDir, removeDir } from '../lib/app.mjs';
import { byId, local, waitFor } from '../lib/page.mjs';
import { flagPath } from '../lib/screens.mjs';
import { recorderRegistry } from '../lib/handlers.mjs';
import {
  faviconServer, faviconsAsked, logOut, menuShown, openHarness, readBoard, redirectFavicons, secondaryClick, shortcutBlock, signIn,
  userFields, waitForBoard, waitForRows,
} from '../lib/dashboard.mjs';

const GLOBE = '/img/accesos/nofavicon.png';
const SITE = 'https://example.com/a b?q=1&r=ñ';
const UNKNOWN = 'https://unknown.example/';

const titleText = (driver) => driver.executeScript("return document.querySelector('h3.loginTitle')?.textContent ?? null");

/** The menu's entries as shown: [[icon class, text], ...]. */
const menuEntries = (driver, id) =>
  driver.executeScript(
    `const m = document.getElementById('cm_' + arguments[0]);
     return [...m.querySelectorAll('.edit, .delete')].map((icon) => [icon.classList.contains('edit') ? 'edit' : 'delete', icon.parentElement.textContent.trim()]);`,
    id,
  );

test('the context menu, opening a folder, a failing open, Log Out and signing in again', async (t) => {
  const root = tempDir();
  const dataDir = join(root, 'data');
  const registry = recorderRegistry(join(root, 'handlers'));
  const email = 'board.user@example.com';
  const password = 'board-pass-2';
  const folder = join(root, 'Projects folder');
  mkdirSync(folder);
  const missing = join(root, 'gone', 'report.pdf');
  const ids = {};
  try {
    mkdirSync(dataDir);
    const backend = await openHarness(dataDir);
    try {
      const { uid } = await backend.createUser(email, password);
      await backend.set(`users/${uid}`, userFields({ nombre: 'Eva', apellido: 'Luna', lang: 'es' }));
      const now = Date.now();
      ids.folder = await backend.writeShortcut('folders', { uid, slot: 0, label: 'Projects', url: folder, date: new Date(now) });
      ids.missing = await backend.writeShortcut('archivos', { uid, slot: 0, label: 'Report', url: missing, date: new Date(now) });
      ids.site = await backend.writeShortcut('links', { uid, slot: 1, label: 'Example', url: SITE, date: new Date(now) });
      ids.unknown = await backend.writeShortcut('links', { uid, slot: 1, label: 'Unknown', url: UNKNOWN, date: new Date(now - 1) });
    } finally {
      await backend.close();
    }

    const icons = await faviconServer({ known: [SITE] });
    t.after(() => icons.close());
    await withApp({ dataDir, env: registry.env }, async (app) => {
      const { driver } = app;
      await redirectFavicons(driver, icons.base);
      // The account screens in Spanish: after Log Out they must be English again.
      await (await byId(driver, 'langChange')).click();
      await waitFor(async () => (await titleText(driver)) === 'Entra en tu universo', 'the Spanish sign-in screen');
      await signIn(driver, email, password);
      const complete = (rows) =>
        rows[0].carpetas.length === 1 && rows[0].archivos.length === 1 && rows[1].links.length === 2 &&
        rows.every((r) => [...r.links, ...r.carpetas, ...r.archivos].every((s) => s.loaded));
      await waitForRows(driver);
      const board = await waitForBoard(driver, complete, 'the four shortcuts, every icon loaded');

      await t.test('website icons: the service\'s picture for a site it knows, the globe once for one it does not', async () => {
        const [site, unknown] = board[1].links;
        assert.equal(site.title, 'Example');
        assert.equal(site.icon, `${icons.base}/s2/favicons?sz=64&domain_url=${SITE}`);
        assert.equal(unknown.icon, GLOBE);
        const asked = await faviconsAsked(driver);
        for (const url of [SITE, UNKNOWN]) {
          assert.ok(asked.some((a) => a.endsWith(`/s2/favicons?sz=64&domain_url=${url}`)), `no lookup for ${url}: ${asked}`);
        }
        // The address as stored, not percent-encoded (the engine encodes only the space on the wire).
        assert.deepEqual(
          icons.queries.map(decodeURI).sort(),
          [`sz=64&domain_url=${SITE}`, `sz=64&domain_url=${UNKNOWN}`].sort(),
          'each site looked up once',
        );
        const size = await driver.executeScript(
          "const i = [...document.querySelectorAll('#folderList .links img')].find((e) => e.src.startsWith(arguments[0])); return i && [i.naturalWidth, i.naturalHeight];",
          icons.base,
        );
        assert.deepEqual(size, [64, 64]);
      });

      await t.test('a secondary click opens the shortcut\'s menu with Edit and Delete; Escape closes it', async () => {
        const block = await shortcutBlock(driver, 'Projects');
        await secondaryClick(driver, block);
        await waitFor(() => menuShown(driver, ids.folder), `the menu cm_${ids.folder}`, 5000);
        assert.deepEqual(await menuEntries(driver, ids.folder), [['edit', 'Editar'], ['delete', 'Borrar']]);
        assert.equal(await menuShown(driver, ids.missing), false, 'another shortcut\'s menu is open too');
        await driver.actions().sendKeys(Key.ESCAPE).perform();
        await waitFor(async () => !(await menuShown(driver, ids.folder)), 'the menu closed by Escape', 5000);
        assert.deepEqual(registry.received(), [], 'the secondary click opened the shortcut');
      });

      await t.test('holding the primary button for a second opens the menu, and the release opens nothing', async () => {
        const calls = async () => (await app.hostCallMethods()).filter((m) => m === 'openPath').length;
        const opened = await calls();
        const block = await shortcutBlock(driver, 'Projects');
        await driver.actions().move({ origin: block }).press().pause(1100).release().perform();
        await waitFor(() => menuShown(driver, ids.folder), `the menu cm_${ids.folder}`, 5000);
        await driver.actions().sendKeys(Key.ESCAPE).perform();
        await waitFor(async () => !(await menuShown(driver, ids.folder)), 'the menu closed by Escape', 5000);
        assert.equal(await calls(), opened, 'the release that ended the hold opened the shortcut');
        assert.deepEqual(registry.received(), []);
      });

      await t.test('a click on a folder shortcut hands its path to the default handler', async () => {
        const already = registry.received().length;
        await (await shortcutBlock(driver, 'Projects')).click();
        const lines = await waitFor(() => registry.received().length > already && registry.received(), 'the recorder', 10000);
        assert.equal(lines.at(-1), folder);
      });

      await t.test('a file that is gone is drawn dimmed; a click on it shows a dismissable message naming it', async () => {
        const rows = () => readBoard(driver);
        const before = await rows();
        assert.equal(before[0].archivos[0].title, 'Report (no encontrado)');
        assert.ok(
          await driver.executeScript("return !!document.querySelector('#folderList .archivos .acceso.missingTarget')"),
          'the missing file is not dimmed',
        );
        const calls = async () => (await app.hostCallMethods()).filter((m) => m === 'openPath').length;
        const opened = await calls();
        const received = registry.received().length;
        await (await shortcutBlock(driver, 'Report (no encontrado)')).click();
        await waitFor(async () => (await calls()) > opened, 'the click handed to openPath');
        const notice = () => driver.executeScript("return document.getElementById('openFailedNotice')?.textContent ?? null");
        const shown = await waitFor(notice, 'the open-failed message');
        assert.equal(shown, 'No se ha podido abrir “Report”');
        assert.equal(registry.received().length, received, 'the recorder was started for a missing file');
        assert.deepEqual(await rows(), before);
        await (await byId(driver, 'openFailedCloseBtn')).click();
        await waitFor(async () => (await notice()) === null, 'the message dismissed');
        assert.deepEqual(await driver.executeScript("return [...document.querySelectorAll('.modal.show')].length"), 0);
      });

      await t.test('Log Out from the top bar\'s menu ends on the sign-in screen in English', async () => {
        await logOut(driver);
        assert.equal(await titleText(driver), 'Get into your universe');
        assert.equal(await flagPath(driver), '/img/lang/es.png');
        assert.equal(await local(driver, 'lang'), 'en');
        assert.equal(await driver.executeScript("return document.getElementById('content')"), null);
      });

      await t.test('signing in again shows the same board', async () => {
        await signIn(driver, email, password);
        await waitForRows(driver);
        const again = await waitForBoard(driver, complete, 'the three shortcuts again');
        assert.deepEqual(again, board);
        assert.deepEqual(await readBoard(driver), board);
      });
    });
  } finally {
    removeDir(root);
  }
});
