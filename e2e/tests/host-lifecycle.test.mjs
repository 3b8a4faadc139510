// How the program ends: closing its one window ends it with status 0, a stop
// signal ends it the same way (its storage written out), being killed right
// after a sign-in loses no remembered sign-in, and without a display it says
// why it cannot run and ends abnormally.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { withApp, defaultBinary, tempDir, removeDir, processesUsing } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill, waitForSignedIn, signedInShown, signInShown, inLocalStorage } from '../lib/screens.mjs';
import { createAccount } from '../lib/localBackend.mjs';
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

// SIGTERM (a session manager, `kill`), SIGINT (a terminal's Ctrl+C), SIGHUP
// (the terminal closed): each closes the window as a user would. SIGKILL
// ends it outright, the moment the signed-in screen shows (long before the
// web view would write its own storage out): the backend committed the
// remembered sign-in before it answered the sign-in. The cases marked so are
// followed by a restart on the same data directory: the remembered sign-in
// survived.
const stops = [
  ['SIGTERM', 0, true],
  ['SIGINT', 0, false],
  ['SIGHUP', 0, false],
  ['SIGKILL', 128 + 9, true],
];

for (const [signal, expected, restart] of stops) {
  const ends = expected === 0 ? 'ends the process with status 0' : 'right after the sign-in ends the process';
  test(`${signal} ${ends}${restart ? ' and the remembered sign-in survives it' : ''}`, async (t) => {
    const dataDir = tempDir();
    try {
      await createAccount(dataDir, 'stopped@example.com', 'right-password-1');
      await withApp({ dataDir }, async (app) => {
        const { driver } = app;
        await fill(driver, 'inputEmail', 'stopped@example.com');
        await fill(driver, 'inputPassword', 'right-password-1');
        await (await byId(driver, 'btnSubmit')).click();
        await waitFor(() => signedInShown(driver), 'the signed-in screen', 15000, 5);
        const shown = Date.now();
        process.kill(app.appPid(), signal);
        t.diagnostic(`${signal} sent ${Date.now() - shown} ms after the signed-in screen was seen`);
        const status = await app.waitForExit(15000);
        assert.equal(status, expected, `exit status ${status} after ${signal}`);
      });
      if (!restart) return;
      await withApp({ dataDir }, async (app) => {
        // No input: the remembered sign-in alone brings the signed-in screen.
        await waitForSignedIn(app.driver);
        assert.equal(await signInShown(app.driver), false);
        // The page keeps no session record (earlier versions kept one in localStorage).
        assert.equal(await inLocalStorage(app.driver, 'refreshToken'), false, 'a session record is in localStorage');
      });
    } finally {
      removeDir(dataDir);
    }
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
