// How the program ends: closing its one window ends it with status 0, and
// without a display it says why it cannot run and ends abnormally.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { withApp, defaultBinary, tempDir, removeDir, processesUsing } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { windowsTitled } from '../lib/x11.mjs';

const closers = [
  ['the driver closes the only window', async (driver) => driver.close()],
  [
    'Ctrl+W',
    async (driver) => {
      // Focus on a field of the page, as a user's would be.
      await (await byId(driver, 'inputEmail')).click();
      // A real key press through the X server, so the window's own accelerator
      // sees it (the driver's key actions go to the web view only).
      const [win] = windowsTitled('Orvanti');
      execFileSync('xdotool', ['windowfocus', '--sync', win.id]);
      execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+w']);
    },
  ],
];

for (const [how, close] of closers) {
  test(`closing the window ends the process with status 0 (${how})`, async () => {
    await withApp({}, async (app) => {
      assert.equal(app.exitStatus(), null);
      assert.ok(app.appAlive());
      await close(app.driver).catch(() => {
        // The session may vanish with the window before the driver answers.
      });
      const status = await app.waitForExit(10000);
      assert.equal(status, 0, `exit status ${status}`);
      assert.equal(app.appAlive(), false, 'the process is still running');
      // Nothing it started stays behind (WebKit's helpers end with it). The
      // desktop session's buses, which GLib starts on demand for the display,
      // belong to the session, not to the app.
      const leftOver = () =>
        processesUsing(app.dataDir, [app.driverPid()]).filter((p) => !/\b(dbus-launch|dbus-daemon|at-spi)/.test(p));
      await waitFor(() => leftOver().length === 0, 'the helpers to end', 5000).catch(() => {});
      assert.deepEqual(leftOver(), [], 'processes left running');
    });
  });
}

test('without a display the program reports that it cannot run and exits non-zero', async () => {
  const dataDir = tempDir();
  try {
    const env = { ...process.env, ORVANTI_DATA_DIR: dataDir };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    delete env.ORVANTI_AUTOMATION;
    const child = spawn(defaultBinary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const killer = setTimeout(() => child.kill('SIGKILL'), 15000);
    const [code, signal] = await new Promise((r) => child.on('exit', (c, s) => r([c, s])));
    clearTimeout(killer);
    assert.equal(signal, null, `ended by ${signal} (it hung without a display)`);
    assert.notEqual(code, 0);
    assert.match(stderr, /could not be run/i, `stderr: ${stderr}`);
    // The cause follows the message.
    assert.match(stderr, /could not be run\W+\S+/i, `stderr: ${stderr}`);
    assert.equal(stdout.includes('could not be run'), false, 'the failure went to stdout');
  } finally {
    removeDir(dataDir);
  }
});
