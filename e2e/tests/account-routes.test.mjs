// Routes and the remembered sign-in: the guarded path without a marker, and a
// restart with a stored sign-in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withApp, tempDir, removeDir, closeWindow } from '../lib/app.mjs';
import { byId, path, pushPath, waitFor } from '../lib/page.mjs';
import { fill, followLink, signInShown, waitForSignedIn, signedInShown } from '../lib/screens.mjs';
import { createAccount } from '../lib/localBackend.mjs';

const ways = [
  ['a navigation inside the document', (driver) => pushPath(driver, '/protected')],
  ['loading the address', (driver) => driver.get('orvanti://localhost/protected')],
];

for (const [how, go] of ways) {
  test(`"/protected" without a marker ends on "/" and Back does not return to it (${how})`, async () => {
    await withApp({}, async ({ driver }) => {
      await followLink(driver, '/register');
      await go(driver);
      await waitFor(async () => (await path(driver)) === '/', 'the redirect to "/"');
      await waitFor(() => signInShown(driver), 'the sign-in screen');

      // The guarded entry was replaced: Back leads to the screen before it,
      // Forward to "/" again, and neither to "/protected".
      await driver.navigate().back();
      await waitFor(async () => (await path(driver)) === '/register', 'Back to "/register"');
      await driver.navigate().forward();
      await waitFor(async () => (await path(driver)) === '/', 'Forward to "/"');
      await waitFor(() => signInShown(driver), 'the sign-in screen');
    });
  });
}

test('any other path shows the empty black page', async () => {
  await withApp({}, async ({ driver }) => {
    for (const to of ['/nowhere', '/register/', '/Reset']) {
      await pushPath(driver, to);
      await waitFor(
        () => driver.executeScript("return document.getElementById('root').childElementCount === 0"),
        `nothing drawn at ${to}`,
      );
      assert.equal(await path(driver), to);
      assert.equal(await driver.executeScript('return getComputedStyle(document.body).backgroundColor'), 'rgb(0, 0, 0)');
    }
  });
});

test('after a restart with the same data directory the sign-in screen shows first, then the signed-in screen', async () => {
  const dataDir = tempDir();
  try {
    await createAccount(dataDir, 'returning@example.com', 'right-password-1');
    await withApp({ dataDir }, async (first) => {
      const { driver } = first;
      await fill(driver, 'inputEmail', 'returning@example.com');
      await fill(driver, 'inputPassword', 'right-password-1');
      await (await byId(driver, 'btnSubmit')).click();
      await waitForSignedIn(driver);
      // Ends the way a user ends it: closing the window.
      assert.equal(await closeWindow(first), 0);
    });

    await withApp({ dataDir }, async (app) => {
      const { driver } = app;
      await waitForSignedIn(driver);
      // The account screens log "Local lang:" on every drawing and the
      // signed-in screen logs nothing, so the app's output (every console
      // message from the first drawing on) shows what drew before it.
      const drawnBefore = app.outputConsole().filter((l) => l.startsWith('Local lang:')).length;
      assert.ok(drawnBefore >= 1, 'the sign-in screen was not drawn before the signed-in screen');
      assert.equal(await path(driver), '/');
      assert.equal(await signInShown(driver), false);
      assert.ok(await signedInShown(driver));
      // Nothing drew the sign-in screen again once the signed-in screen showed.
      const drawnAfter = app.outputConsole().filter((l) => l.startsWith('Local lang:')).length;
      assert.equal(drawnAfter, drawnBefore, 'the sign-in screen was drawn again after the signed-in screen');
    });
  } finally {
    removeDir(dataDir);
  }
});
