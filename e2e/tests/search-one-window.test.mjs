// The search line brought up from outside the window, on a session bus of
// the test's own: `orvanti --search` on the data folder of a running board
// raises its window with the line open, keys typed the moment that start has
// ended go into the line, and Enter opens what they found (a recording
// default handler); a first start with --search comes up with the line open
// once the remembered sign-in has brought the board up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { closeWindow, removeDir, startApp, tempDir, withApp } from '../lib/app.mjs';
import { privateBus } from '../lib/fileManager.mjs';
import { recorderRegistry } from '../lib/handlers.mjs';
import { openHarness, signIn, userFields, waitForBoard } from '../lib/dashboard.mjs';
import { waitFor } from '../lib/page.mjs';
import { appEnv, ended, focusedWindowName, otherWindowOnTop, startPlain } from '../lib/laterStart.mjs';
import { searchShown, waitForLine } from '../lib/search.mjs';

const TRAINS = 'https://trains.example/timetable';
const WEATHER = 'https://weather.example/today';

// Keys as the display server's keyboard types them, to whichever window has the focus.
const typeText = (text) => execFileSync('xdotool', ['type', '--delay', '0', text]);
const pressKey = (name) => execFileSync('xdotool', ['key', '--clearmodifiers', name]);

test('orvanti --search opens the search line of the one window, for keys typed at once', async (t) => {
  const root = tempDir();
  const dataDir = join(root, 'data');
  const registry = recorderRegistry(join(root, 'handlers'));
  const bus = await privateBus(root);
  const email = 'one.window@example.com';
  const password = 'one-window-pass-5';
  try {
    mkdirSync(dataDir);
    const backend = await openHarness(dataDir);
    try {
      const { uid } = await backend.createUser(email, password);
      await backend.set(`users/${uid}`, userFields({ nombre: 'Eva', apellido: 'Mar', lang: 'en' }));
      await backend.writeShortcut('links', { uid, slot: 0, label: 'Trains', url: TRAINS });
      await backend.writeShortcut('links', { uid, slot: 4, label: 'Weather', url: WEATHER });
    } finally {
      await backend.close();
    }
    const env = { ...registry.env, ...bus.env };
    const complete = (rows) => rows.reduce((n, r) => n + r.links.length, 0) === 2;

    await t.test('a later start raises the board with the line open; the keys typed next find and open', async () => {
      const first = await startApp({ dataDir, env });
      try {
        const { driver } = first;
        await signIn(driver, email, password);
        await waitForBoard(driver, complete, 'the two shortcuts');
        const other = await otherWindowOnTop();
        try {
          await waitFor(async () => !(await driver.executeScript('return document.hasFocus()')), 'the page to lose the focus');
          assert.equal(await searchShown(driver), null);
          const later = startPlain(['--search'], appEnv({ ...env, ORVANTI_DATA_DIR: dataDir }));
          try {
            await ended(later, 'orvanti --search');
          } finally {
            await later.stop();
          }
          typeText('wea');
          const shown = await waitForLine(driver, 'wea', 'Weather');
          assert.deepEqual(shown, { query: 'wea', focused: true, listed: ['Weather'], dimmed: ['Trains'] });
          assert.equal(focusedWindowName(), 'Orvanti');
          pressKey('Return');
          await waitFor(() => registry.received().length > 0, 'the default handler');
          assert.deepEqual(registry.received(), [WEATHER]);
          await waitFor(async () => (await searchShown(driver)) === null, 'the line closed');
        } finally {
          other.stop();
        }
        assert.equal(await closeWindow(first), 0);
      } finally {
        await first.stop();
      }
    });

    await t.test('a first start with --search comes up with the line open on the board', async () => {
      await withApp({ dataDir, env, args: ['--search'] }, async ({ driver }) => {
        await waitForBoard(driver, complete, 'the two shortcuts');
        const shown = await waitFor(async () => {
          const line = await searchShown(driver);
          return line?.focused ? line : null;
        }, 'the line, focused');
        assert.deepEqual(shown, { query: '', focused: true, listed: [], dimmed: [] });
        typeText('trai');
        await waitForLine(driver, 'trai', 'Trains');
        pressKey('Return');
        await waitFor(() => registry.received().length > 1, 'the default handler');
        assert.deepEqual(registry.received(), [WEATHER, TRAINS]);
      });
    });
  } finally {
    await bus.stop();
    removeDir(root);
  }
});
