// The session marker (the account's refresh token) is never logged or shown:
// not in the page's console, not in the app's output, not in the page, and
// not kept in the page's storage (the backend remembers the sign-in by the
// marker's hash).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withApp, tempDir, removeDir, closeWindow } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import {
  fill,
  followLink,
  waitForSignedIn,
  waitForSignIn,
  storedRefreshToken,
  watchSessionMarkers,
  sessionMarker,
  inLocalStorage,
} from '../lib/screens.mjs';
import { markerHash, rememberedSessionHash } from '../lib/localBackend.mjs';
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
  assert.equal(await inLocalStorage(app.driver, token), false, `${when}: the marker is in the page's localStorage`);
}

test('the session marker never appears in the console, the output or the page', async () => {
  const dataDir = tempDir();
  try {
    const email = 'marker.check@example.com';
    const password = 'marker-pass-1';
    let token;
    // The embedded backend remembers the sign-in in its database; a Firebase
    // build (ORVANTI_BINARY) keeps the SDK's own storage.
    let embedded = false;
    await withApp({ dataDir }, async (app) => {
      const { driver } = app;
      await watchSessionMarkers(driver);
      await followLink(driver, '/register');
      await fill(driver, 'inputName', 'Mark');
      await fill(driver, 'inputLastname', 'Er');
      await fill(driver, 'inputEmail', email);
      await fill(driver, 'inputPassword', password);
      await (await byId(driver, 'btnSubmit')).click();
      await waitForSignedIn(driver);
      token = await waitFor(() => storedRefreshToken(app), 'the remembered sign-in');
      assert.ok(token.length >= 16, 'the marker is too short to search for');
      embedded = rememberedSessionHash(dataDir) !== null;
      await assertNowhere(app, token, 'after sign-up');

      // Signing out and in again gives a new marker; neither may show.
      await logOut(driver);
      await waitForSignIn(driver);
      await fill(driver, 'inputEmail', email);
      await fill(driver, 'inputPassword', password);
      await (await byId(driver, 'btnSubmit')).click();
      await waitForSignedIn(driver);
      const second = await waitFor(() => storedRefreshToken(app), 'the new remembered sign-in');
      assert.ok(second !== token, 'signing in again gave the same marker');
      await assertNowhere(app, token, 'after signing in again (the old marker)');
      await assertNowhere(app, second, 'after signing in again');
      token = second;
      assert.equal(await closeWindow(app), 0);
    });

    // A restart resumes the sign-in under a fresh marker: neither shows.
    await withApp({ dataDir }, async (app) => {
      const { driver } = app;
      await waitForSignedIn(driver);
      await assertNowhere(app, token, 'after a restart');
      if (!embedded) return;
      const remembered = rememberedSessionHash(dataDir);
      assert.ok(remembered, 'the backend remembers no session');
      assert.ok(remembered !== markerHash(token), 'the restart kept the marker of the run before');
      // The page sends its marker with the sign-out: the resumed one.
      await watchSessionMarkers(driver);
      await logOut(driver);
      await waitForSignIn(driver);
      const resumed = await waitFor(() => sessionMarker(driver), 'the marker sent with the sign-out');
      assert.ok(markerHash(resumed) === remembered, 'the sign-out sent another marker than the remembered one');
      await assertNowhere(app, resumed, 'after signing out of the resumed session');
      assert.ok(rememberedSessionHash(dataDir) === null, 'the sign-out left the session remembered');
    });
  } finally {
    removeDir(dataDir);
  }
});
