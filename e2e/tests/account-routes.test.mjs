// Routes and the remembered sign-in: the guarded path without a marker, and a
// restart with a stored sign-in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withApp, startApp, tempDir, removeDir, closeWindow } from '../lib/app.mjs';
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

test('after a restart with the same data directory the sign-in screen shows first, then the signed-in screen', async (t) => {
  const dataDir = tempDir();
  try {
    await createAccount(dataDir, 'returning@example.com', 'right-password-1');
    let firstOutput = '';
    await withApp({ dataDir }, async (first) => {
      const { driver } = first;
      await fill(driver, 'inputEmail', 'returning@example.com');
      await fill(driver, 'inputPassword', 'right-password-1');
      await (await byId(driver, 'btnSubmit')).click();
      await waitForSignedIn(driver);
      // Ends the way a user ends it: closing the window.
      assert.equal(await closeWindow(first), 0);
      firstOutput = first.output();
    });

    const app = await startApp({ dataDir });
    try {
      const { driver } = app;
      await waitForSignedIn(driver);
      assert.equal(await path(driver), '/');
      // The first drawing, before the remembered sign-in is restored, comes
      // and goes before the driver can look; it shows in the console lines
      // only when the app copies console messages to its output (then the
      // first run's typing logged "Local lang:" there too).
      if (firstOutput.includes('Local lang:')) {
        assert.match(app.output(), /Local lang:/, 'the sign-in screen was not drawn first');
      } else {
        t.diagnostic('the app does not copy console messages to its output: the first drawing was not observed');
      }
      assert.equal(await signInShown(driver), false);
      assert.ok(await signedInShown(driver));
    } finally {
      await app.stop();
    }
  } finally {
    removeDir(dataDir);
  }
});
