// One window per data folder, on a session bus of the test's own: a later
// start on the same folder brings the running window to the front, gives it
// the focus and ends with status 0 (with --search the page is also told to
// open its search line); starts on another folder, or without a session bus,
// run windows of their own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { withApp, defaultBinary, tempDir, removeDir, processesUsing } from '../lib/app.mjs';
import { waitFor } from '../lib/page.mjs';
import { privateBus } from '../lib/fileManager.mjs';
import { appEnv, ended, focusedWindowName, otherWindowOnTop, stacking, startPlain } from '../lib/laterStart.mjs';

const orvantiProcesses = (dataDir, except) =>
  processesUsing(dataDir, except).filter((line) => line.split(' ')[1] === defaultBinary);

test('a later start on the same data folder brings the window forward and ends; --search tells the page', async () => {
  const root = tempDir();
  const bus = await privateBus(root);
  try {
    await withApp({ env: bus.env }, async (app) => {
      const { driver, dataDir } = app;
      // The search events, and each key with the number of search events before it.
      await driver.executeScript(`
        window.__searchEvents = 0;
        window.__keys = [];
        window.addEventListener('orvanti:search', () => { window.__searchEvents += 1; });
        window.addEventListener('keydown', (e) => { window.__keys.push([e.key, window.__searchEvents]); });`);
      const searchEvents = () => driver.executeScript('return window.__searchEvents');
      const hasFocus = () => driver.executeScript('return document.hasFocus()');
      const before = orvantiProcesses(dataDir, [app.driverPid()]);
      assert.equal(before.length, 1, before.join('\n'));

      for (const [args, events] of [
        [[], 0],
        [['--search'], 1],
      ]) {
        const other = await otherWindowOnTop();
        try {
          await waitFor(async () => !(await hasFocus()), 'the page to lose the focus');
          assert.equal(stacking()[0], other.name);

          const later = startPlain(args, appEnv({ ...bus.env, ORVANTI_DATA_DIR: dataDir }));
          try {
            await ended(later, `orvanti ${args.join(' ')}`);
          } finally {
            await later.stop();
          }
          assert.equal(later.output(), '');
          // Keys typed the moment the start has ended reach the page, after the search event.
          const typed = `k${events}`;
          execFileSync('xdotool', ['type', '--delay', '0', typed]);
          await waitFor(
            async () => (await driver.executeScript('return window.__keys.length')) >= (events + 1) * typed.length,
            'the typed keys',
          );
          const keys = await driver.executeScript('return window.__keys.slice(-arguments[0])', typed.length);
          assert.deepEqual(keys, [...typed].map((k) => [k, events]));

          await waitFor(async () => focusedWindowName() === 'Orvanti' && (await hasFocus()), 'the window to have the focus');
          assert.equal(stacking()[0], 'Orvanti', stacking().join(', '));
          await waitFor(async () => (await searchEvents()) === events, `${events} search event(s)`);
          // Still the one process (and its helpers), the one window.
          assert.deepEqual(orvantiProcesses(dataDir, [app.driverPid()]), before);
        } finally {
          other.stop();
        }
      }
      await sleep(300);
      assert.equal(await searchEvents(), 1);
      assert.ok(app.appAlive());
    });
  } finally {
    await bus.stop();
    removeDir(root);
  }
});

test('starts on another data folder, or without a session bus, run windows of their own', async () => {
  const root = tempDir();
  const bus = await privateBus(root);
  try {
    await withApp({ env: bus.env }, async (app) => {
      for (const [what, env] of [
        ['another data folder', { ...bus.env, ORVANTI_DATA_DIR: join(root, 'other-data') }],
        ['no session bus', { DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(root, 'no-bus')}`, ORVANTI_DATA_DIR: app.dataDir }],
      ]) {
        const start = startPlain([], appEnv({ ...env, ORVANTI_BENCH_REPORT_DRAWN: '1' }));
        try {
          await waitFor(
            () => start.output().includes('orvanti: drawn') || start.proc.exitCode !== null,
            `${what}: its own window`,
            20000,
          );
          assert.ok(start.output().includes('orvanti: drawn'), `${what}: ${start.output()}`);
          assert.equal(start.proc.exitCode, null, what);
        } finally {
          await start.stop();
        }
      }
      assert.ok(app.appAlive());
    });
  } finally {
    await bus.stop();
    removeDir(root);
  }
});
