// Sign-in on the local backend: rejected attempts, the address check, Enter,
// and the sign-in an earlier version remembered in the page's storage.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Key } from 'selenium-webdriver';
import { withApp, tempDir, removeDir, closeWindow } from '../lib/app.mjs';
import { byId, path, waitFor } from '../lib/page.mjs';
import { fill, textOf, valueOf, waitForSignedIn, errorText, signInShown, inLocalStorage } from '../lib/screens.mjs';
import { createAccount, harnessRequests, markerHash, rememberedSessionHash } from '../lib/localBackend.mjs';
import { keepSecret } from '../lib/secrets.mjs';

const EMAIL = 'known.user@example.com';
const PASSWORD = 'right-password-1';

/** Runs fn(app) on an app whose backend already holds the known account. */
async function withAccount(fn) {
  const dataDir = tempDir();
  try {
    await createAccount(dataDir, EMAIL, PASSWORD);
    await withApp({ dataDir }, fn);
  } finally {
    removeDir(dataDir);
  }
}

test('a rejected sign-in shows "Auth Error: " and the backend\'s message, and the fields keep their text', async () => {
  await withAccount(async (app) => {
    const { driver } = app;
    const attempts = [
      ['a wrong password', EMAIL, 'wrong-password-1', 'auth/wrong-password'],
      ['an address without an account', 'nobody.here@example.com', PASSWORD, 'auth/user-not-found'],
    ];
    for (const [what, email, password, code] of attempts) {
      await fill(driver, 'inputEmail', email);
      await fill(driver, 'inputPassword', password);
      await (await byId(driver, 'btnSubmit')).click();
      const shown = await waitFor(async () => {
        const t = await textOf(driver, 'errorLogin');
        return t && t.includes(code) ? t : null;
      }, `the error for ${what}`);
      assert.equal(shown, `Auth Error: Firebase: Error (${code}).`, what);
      assert.equal(await valueOf(driver, 'inputEmail'), email, what);
      assert.equal(await valueOf(driver, 'inputPassword'), password, what);
      assert.ok(await signInShown(driver), `${what}: left the sign-in screen`);
    }
    const lines = await app.consoleLines();
    assert.ok(lines.some((l) => l.startsWith('An error occured: ') && l.includes('auth/wrong-password')), 'no error line');
    // The recorder sees the calls a sign-in makes (the next test relies on it).
    assert.ok((await app.hostCallMethods()).includes('auth.signIn'), 'no auth.signIn call was seen');

    // The error stays through a language switch, in the language of the click.
    await (await byId(driver, 'langChange')).click();
    await waitFor(async () => (await textOf(driver, 'btnSubmit')) === 'Iniciar sesión', 'the Spanish screen');
    assert.equal(await textOf(driver, 'errorLogin'), 'Auth Error: Firebase: Error (auth/user-not-found).');
    await (await byId(driver, 'btnSubmit')).click();
    await waitFor(
      async () => (await textOf(driver, 'errorLogin'))?.startsWith('Error de autenticación: '),
      'the Spanish error',
    );
  });
});

test('a malformed address shows "Invalid email" and calls nothing', async () => {
  await withAccount(async (app) => {
    const { driver } = app;
    await app.hostCallMethods(); // what the start-up sent is not the point
    const settled = async () => {
      const before = (await app.hostCallMethods()).length;
      await sleep(300);
      return (await app.hostCallMethods()).length === before;
    };
    await waitFor(settled, 'the page to go quiet');
    const seenBefore = (await app.hostCallMethods()).length;

    for (const address of ['known.user@example', 'known.user@example.c', 'known user@example.com', '@example.com']) {
      await fill(driver, 'inputEmail', address);
      await fill(driver, 'inputPassword', PASSWORD);
      await (await byId(driver, 'btnSubmit')).click();
      await waitFor(async () => (await textOf(driver, 'errorLogin')) === 'Invalid email', `the error for ${address}`);
      // Cleared on the next click, so each address is seen on its own.
      await driver.executeScript("document.getElementById('errorLogin').textContent = ''");
    }
    // Enough time for a call to have gone out, had one been sent.
    await sleep(500);
    const methods = (await app.hostCallMethods()).slice(seenBefore);
    assert.deepEqual(methods.filter((m) => m.startsWith('auth.')), []);
    assert.equal(await path(driver), '/');
  });
});

test('Enter signs in as a click does', async () => {
  await withAccount(async ({ driver }) => {
    // Surrounding blanks are not part of the address.
    await fill(driver, 'inputEmail', `  ${EMAIL} `);
    const password = await fill(driver, 'inputPassword', PASSWORD);
    await password.sendKeys(Key.ENTER);
    await waitForSignedIn(driver);
    assert.equal(await path(driver), '/');
  });
});

test('with a field empty neither a click nor Enter does anything', async () => {
  await withAccount(async (app) => {
    const { driver } = app;
    await fill(driver, 'inputEmail', EMAIL);
    const button = await byId(driver, 'btnSubmit');
    assert.match(await button.getAttribute('class'), /\bdisabled\b/);
    await driver.executeScript("document.getElementById('errorLogin').textContent = 'kept'");
    await driver.executeScript("document.getElementById('btnSubmit').click()");
    await (await byId(driver, 'inputEmail')).sendKeys(Key.ENTER);
    await sleep(500);
    assert.equal(await textOf(driver, 'errorLogin'), 'kept');
    assert.ok(await signInShown(driver));
  });
});

test('the sign-in an earlier version kept in localStorage is taken over by the backend at the next start', async () => {
  const dataDir = tempDir();
  try {
    // A session of that version: made without the backend remembering it.
    const [made] = await harnessRequests(dataDir, [
      { method: 'auth.createUser', args: { email: EMAIL, password: PASSWORD } },
    ]);
    assert.ok(made?.ok, 'the account was not made');
    const token = keepSecret(made.value.refreshToken);
    const record = JSON.stringify({ uid: made.value.uid, email: EMAIL, refreshToken: token });
    await withApp({ dataDir }, async (app) => {
      assert.ok(await signInShown(app.driver), 'signed in before the record was there');
      await app.driver.executeScript(
        "localStorage.setItem('orvanti:authUser:orvanti-local-embedded-backend:[DEFAULT]', arguments[0])",
        record,
      );
      assert.equal(await closeWindow(app), 0);
    });
    for (const when of ['the first start after the upgrade', 'the start after']) {
      await withApp({ dataDir }, async (app) => {
        await waitForSignedIn(app.driver);
        assert.equal(await inLocalStorage(app.driver, 'refreshToken'), false, `${when}: the record is still there`);
        const remembered = rememberedSessionHash(dataDir);
        assert.ok(remembered && remembered !== markerHash(token), `${when}: not remembered under a fresh marker`);
        assert.equal(await closeWindow(app), 0);
      });
    }
  } finally {
    removeDir(dataDir);
  }
});
