// The session marker (the account's refresh token) is never logged or shown:
// not in the page's console, not in the app's output, not in the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withApp, tempDir, removeDir, closeWindow } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill, followLink, waitForSignedIn, waitForSignIn, storedRefreshToken } from '../lib/screens.mjs';
import { logOut } from '../lib/dashboard.mjs';

// Reports where the token was seen without ever printing it. The output is
// the app's whole output from its first line, console messages included.
async function assertNowhere(app, token, when) {
  const { console: lines, output } = await app.logs();
  // The copy of the console in the output starts with the first drawing (the
  // sign-in screen's language line), so the search covers every line.
  assert.match(app.outputConsole()[0] ?? '', /^Local lang:/, `${when}: the output lacks the first drawing's console line`);
  const inOutput = app
    .outputConsole()
    .map((l, i) => (l.includes(token) ? i : -1))
    .filter((i) => i >= 0);
  assert.deepEqual(inOutput, [], `${when}: the marker is in the output's console lines ${inOutput.join(', ')}`);
  const inConsole = lines.map((l, i) => (l.includes(token) ? i : -1)).filter((i) => i >= 0);
  assert.deepEqual(inConsole, [], `${when}: the marker is in console lines ${inConsole.join(', ')}`);
  assert.equal(output.includes(token), false, `${when}: the marker is in the app's output`);
  const inPage = await app.driver.executeScript(
    'return document.documentElement.outerHTML.includes(arguments[0]) || document.title.includes(arguments[0])',
    token,
  );
  assert.equal(inPage, false, `${when}: the marker is in the page`);
}

test('the session marker never appears in the console, the output or the page', async () => {
  const dataDir = tempDir();
  try {
    const email = 'marker.check@example.com';
    const password = 'marker-pass-1';
    let token;
    await withApp({ dataDir }, async (app) => {
      const { driver } = app;
      await followLink(driver, '/register');
      await fill(driver, 'inputName', 'Mark');
      await fill(driver, 'inputLastname', 'Er');
      await fill(driver, 'inputEmail', email);
      await fill(driver, 'inputPassword', password);
      await (await byId(driver, 'btnSubmit')).click();
      await waitForSignedIn(driver);
      token = await waitFor(() => storedRefreshToken(driver), 'the remembered sign-in');
      assert.ok(token.length >= 16, 'the marker is too short to search for');
      await assertNowhere(app, token, 'after sign-up');

      // Signing out and in again gives a new marker; neither may show.
      await logOut(driver);
      await waitForSignIn(driver);
      await fill(driver, 'inputEmail', email);
      await fill(driver, 'inputPassword', password);
      await (await byId(driver, 'btnSubmit')).click();
      await waitForSignedIn(driver);
      const second = await waitFor(() => storedRefreshToken(driver), 'the new remembered sign-in');
      await assertNowhere(app, token, 'after signing in again (the old marker)');
      await assertNowhere(app, second, 'after signing in again');
      token = second;
      assert.equal(await closeWindow(app), 0);
    });

    // A restart restores the sign-in from storage: still nowhere.
    await withApp({ dataDir }, async (app) => {
      await waitForSignedIn(app.driver);
      await assertNowhere(app, token, 'after a restart');
    });
  } finally {
    removeDir(dataDir);
  }
});
