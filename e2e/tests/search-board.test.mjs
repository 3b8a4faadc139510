// The board's search on the real program and the embedded backend: typed
// keys open the search line, the board dims what does not match, Enter hands
// the best match to the system's default handler (a recorder), Shift+Enter
// on a file reaches a recording file manager on a private session bus, the
// host's request on the window opens the line, and keys typed while a
// remembered sign-in brings the board up land in the line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Key } from 'selenium-webdriver';
import { closeWindow, removeDir, startApp, tempDir, withApp } from '../lib/app.mjs';
import { privateBus } from '../lib/fileManager.mjs';
import { recorderRegistry } from '../lib/handlers.mjs';
import { openHarness, signIn, userFields, waitForBoard, waitForRows } from '../lib/dashboard.mjs';
import { waitFor } from '../lib/page.mjs';
import { searchShown, waitForLine } from '../lib/search.mjs';

const CAFE = 'https://cafe.example/menu?día=1';
const WEATHER = 'https://weather.example/today';

const typeKeys = (driver, ...keys) => driver.actions().sendKeys(...keys).perform();

test('finding and opening shortcuts from the keyboard', async (t) => {
  const root = tempDir();
  const dataDir = join(root, 'data');
  const registry = recorderRegistry(join(root, 'handlers'));
  const bus = await privateBus(root);
  const projects = join(root, 'Projects');
  const report = join(projects, 'Report 2026.pdf');
  mkdirSync(projects);
  writeFileSync(report, '%PDF');
  const email = 'search.user@example.com';
  const password = 'search-pass-3';
  try {
    mkdirSync(dataDir);
    const backend = await openHarness(dataDir);
    try {
      const { uid } = await backend.createUser(email, password);
      await backend.set(`users/${uid}`, userFields({ nombre: 'Ana', apellido: 'Sol', lang: 'en' }));
      await backend.writeShortcut('links', { uid, slot: 0, label: 'Café Central', url: CAFE });
      await backend.writeShortcut('links', { uid, slot: 1, label: 'Weather', url: WEATHER });
      await backend.writeShortcut('folders', { uid, slot: 2, label: 'Projects', url: projects });
      await backend.writeShortcut('archivos', { uid, slot: 2, label: 'Report 2026', url: report });
    } finally {
      await backend.close();
    }
    await bus.startFileManager();
    const env = { ...registry.env, ...bus.env };
    const complete = (rows) => rows.reduce((n, r) => n + r.links.length + r.carpetas.length + r.archivos.length, 0) === 4;

    const first = await startApp({ dataDir, env });
    try {
      const { driver } = first;
      await signIn(driver, email, password);
      await waitForRows(driver);
      await waitForBoard(driver, complete, 'the four shortcuts');

      await t.test('typed letters open the line, dim the rest of the board, and Enter opens the match', async () => {
        assert.equal(await searchShown(driver), null);
        await typeKeys(driver, 'cafe');
        const shown = await waitForLine(driver, 'cafe', 'Café Central');
        assert.deepEqual(shown.listed, ['Café Central']);
        assert.deepEqual(shown.dimmed, ['Projects', 'Report 2026', 'Weather']);
        assert.equal(shown.focused, true);
        await typeKeys(driver, Key.ENTER);
        const lines = await waitFor(() => registry.received().length > 0 && registry.received(), 'the default handler');
        assert.deepEqual(lines, [CAFE]);
        await waitFor(async () => (await searchShown(driver)) === null, 'the line closed');
        assert.deepEqual(
          await driver.executeScript("return document.querySelectorAll('#folderList [data-search-dimmed]').length"),
          0,
        );
      });

      await t.test('Shift+Enter on a file shows it in the file manager', async () => {
        await typeKeys(driver, 'rep');
        await waitForLine(driver, 'rep', 'Report 2026');
        await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.ENTER).keyUp(Key.SHIFT).perform();
        const calls = await bus.waitForCalls(1);
        assert.deepEqual(calls, [{ method: 'ShowItems', uris: [pathToFileURL(report).href], startupId: '' }]);
        assert.deepEqual(registry.received(), [CAFE], 'the file went to the default handler as well');
      });

      await t.test('Escape closes the line; the host asking for a search opens it empty', async () => {
        await typeKeys(driver, 'zzz');
        await waitFor(async () => (await searchShown(driver))?.query === 'zzz', 'the line with "zzz"');
        const none = await searchShown(driver);
        assert.deepEqual(none.listed, []);
        assert.equal(none.dimmed.length, 4);
        await typeKeys(driver, Key.ESCAPE);
        await waitFor(async () => (await searchShown(driver)) === null, 'the line closed by Escape');
        await driver.executeScript("window.dispatchEvent(new CustomEvent('orvanti:search'))");
        const shown = await waitFor(async () => {
          const line = await searchShown(driver);
          return line?.focused ? line : null;
        }, 'the line, focused');
        assert.deepEqual(shown, { query: '', focused: true, listed: [], dimmed: [] });
        await typeKeys(driver, 'proj', Key.ENTER);
        await waitFor(() => registry.received().length > 1, 'the default handler');
        assert.deepEqual(registry.received(), [CAFE, projects]);
      });
      assert.equal(await closeWindow(first), 0);
    } finally {
      await first.stop();
    }

    await t.test('keys typed while the remembered sign-in brings the board up go into the line', async () => {
      await withApp({ dataDir, env }, async ({ driver }) => {
        await typeKeys(driver, 'wea');
        await waitForLine(driver, 'wea', 'Weather');
        await typeKeys(driver, Key.ENTER);
        await waitFor(() => registry.received().length > 2, 'the default handler');
        assert.deepEqual(registry.received(), [CAFE, projects, WEATHER]);
      });
    });
  } finally {
    await bus.stop();
    removeDir(root);
  }
});
