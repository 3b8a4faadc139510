// Sign-up and sign-in in the real program whose interface was built against
// the Firebase backend (build/firebase-e2e), talking to the Auth and Firestore
// emulators. What the app wrote is read back from the emulators themselves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { removeDir, repoRoot, tempDir, withApp } from '../lib/app.mjs';
import { byId, path, waitFor, local } from '../lib/page.mjs';
import { createAccount, readDocument, uidOf, uniqueEmail } from './emulator-rest.mjs';

const binary = process.env.ORVANTI_FIREBASE_BINARY || join(repoRoot, 'build', 'firebase-e2e', 'bin', 'orvanti');
// The first listen stream and the first sign-in of a fresh emulator can take
// a few seconds on a loaded two-core machine.
const CLOUD_MS = 30000;

async function type(driver, id, text) {
  const field = await byId(driver, id);
  await field.clear();
  await field.sendKeys(text);
}

const value = (driver, id) => driver.executeScript('return document.getElementById(arguments[0]).value', id);
const textOf = (driver, id) => driver.executeScript('return document.getElementById(arguments[0]).textContent', id);

const signedIn = async (driver) => (await driver.findElements(By.id('content'))).length > 0;

/** Waits for the signed-in screen at "/" (its container `content` exists only while the session marker is set). */
async function waitSignedIn(driver) {
  await waitFor(
    () => signedIn(driver),
    'the signed-in screen',
    CLOUD_MS,
  );
  assert.equal(await path(driver), '/');
  assert.equal((await driver.findElements(By.id('btnSubmit'))).length, 0, 'an account screen is still shown');
}

/**
 * The tokens the SDK keeps for the signed-in account in the web view's
 * storage. Read only to check that no console line carries them; never printed.
 */
async function storedTokens(driver) {
  const found = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const open = indexedDB.open('firebaseLocalStorageDb');
    open.onerror = () => done([]);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('firebaseLocalStorage')) return done([]);
      const all = db.transaction('firebaseLocalStorage').objectStore('firebaseLocalStorage').getAll();
      all.onerror = () => done([]);
      all.onsuccess = () => done(all.result.flatMap((row) => {
        const m = row && row.value && row.value.stsTokenManager;
        return m ? [m.refreshToken, m.accessToken].filter(Boolean) : [];
      }));
    };
  `);
  return found;
}

async function assertNoTokenLogged(app) {
  const tokens = await waitFor(() => storedTokens(app.driver).then((t) => (t.length ? t : null)), 'the stored sign-in', CLOUD_MS);
  const { console: lines, output } = await app.logs();
  const leaked = lines.filter((line) => tokens.some((t) => line.includes(t))).length;
  assert.equal(leaked, 0, `${leaked} console line(s) carry a token of the signed-in account`);
  assert.ok(!tokens.some((t) => output.includes(t)), "the app's output carries a token of the signed-in account");
}

test('a sign-up in Spanish creates the account, writes the starting user document and lands on "/" signed in', async () => {
  await withApp({ binary }, async (app) => {
    const { driver } = app;
    await byId(driver, 'inputEmail');
    // First run: English; the flag switches to Spanish, which the next screen keeps.
    await (await byId(driver, 'langChange')).click();
    assert.equal(await local(driver, 'lang'), 'es');
    await (await driver.findElement(By.css('a[href="/register"]'))).click();
    await byId(driver, 'inputName');
    assert.equal(await path(driver), '/register');
    assert.equal(await driver.findElement(By.css('.loginTitle')).getText(), 'Regístrate en Orvanti');

    const email = uniqueEmail('signup');
    // Names are stored as typed, inner and trailing blanks included.
    const nombre = 'Ana  María ';
    const apellido = 'de la Peña';
    await type(driver, 'inputName', nombre);
    await type(driver, 'inputLastname', apellido);
    await type(driver, 'inputEmail', email);
    await type(driver, 'inputPassword', 'secreto-123');
    await (await byId(driver, 'btnSubmit')).click();

    await waitSignedIn(driver);
    const uid = await waitFor(() => uidOf(email), 'the account on the Auth emulator', CLOUD_MS);
    // The write is started, not awaited, by the screen: give it time to land.
    const user = await waitFor(() => readDocument('users', uid), `users/${uid} on the Firestore emulator`, CLOUD_MS);
    const categorias = Object.fromEntries(Array.from({ length: 12 }, (_, i) => [String(i), 'Click para editar']));
    assert.deepEqual(user, {
      apellido,
      avatar: '',
      categorias,
      nombre,
      settings: { current_template: '0', lang: 'es' },
    });
    await assertNoTokenLogged(app);
  });
});

test('a sign-up with an address that already has an account shows "Error de registro: " and the SDK\'s message', async () => {
  const email = uniqueEmail('taken');
  await createAccount(email, 'correct-horse-1');
  await withApp({ binary }, async (app) => {
    const { driver } = app;
    await byId(driver, 'inputEmail');
    await (await driver.findElement(By.css('a[href="/register"]'))).click();
    await type(driver, 'inputName', 'Eva');
    await type(driver, 'inputLastname', 'Luna');
    await type(driver, 'inputEmail', email);
    await type(driver, 'inputPassword', 'another-pass-2');
    await (await byId(driver, 'btnSubmit')).click();
    const shown = await waitFor(() => textOf(driver, 'errorRegistro'), 'the error text', CLOUD_MS);
    assert.equal(shown, 'Error de registro: Firebase: Error (auth/email-already-in-use).');
    assert.equal(await path(driver), '/register');
    assert.equal(await value(driver, 'inputName'), 'Eva');
    assert.equal(await signedIn(driver), false);
  });
});

test('a sign-in with the right password lands on "/" signed in', async () => {
  const email = uniqueEmail('signin');
  await createAccount(email, 'correct-horse-1');
  await withApp({ binary }, async (app) => {
    const { driver } = app;
    await type(driver, 'inputEmail', `  ${email} `); // the field's blanks are trimmed before the call
    await type(driver, 'inputPassword', 'correct-horse-1');
    await (await byId(driver, 'btnSubmit')).click();
    await waitSignedIn(driver);
    await assertNoTokenLogged(app);
  });
});

test('a sign-in survives a restart with the same data directory: "/" is signed in again without input', async () => {
  const email = uniqueEmail('restore');
  await createAccount(email, 'correct-horse-1');
  const dataDir = tempDir('orvanti-e2e-firebase-data-');
  try {
    await withApp({ binary, dataDir }, async (app) => {
      await type(app.driver, 'inputEmail', email);
      await type(app.driver, 'inputPassword', 'correct-horse-1');
      await (await byId(app.driver, 'btnSubmit')).click();
      await waitSignedIn(app.driver);
      // The SDK has written the sign-in to the web view's storage before the app closes.
      await waitFor(() => storedTokens(app.driver).then((t) => t.length > 0), 'the stored sign-in', CLOUD_MS);
    });
    await withApp({ binary, dataDir }, async ({ driver }) => {
      await waitSignedIn(driver);
    });
  } finally {
    removeDir(dataDir);
  }
});

test('a sign-in with a wrong password shows "Auth Error: " and the SDK\'s message, and keeps the fields', async () => {
  const email = uniqueEmail('wrongpass');
  await createAccount(email, 'correct-horse-1');
  await withApp({ binary }, async (app) => {
    const { driver } = app;
    await type(driver, 'inputEmail', email);
    await type(driver, 'inputPassword', 'not-the-password');
    await (await byId(driver, 'btnSubmit')).click();
    const shown = await waitFor(() => textOf(driver, 'errorLogin'), 'the error text', CLOUD_MS);
    // The emulator's default settings answer with the older code (no e-mail
    // enumeration protection); the SDK words it in its message form.
    assert.equal(shown, 'Auth Error: Firebase: Error (auth/wrong-password).');
    assert.equal(await path(driver), '/');
    assert.equal(await value(driver, 'inputEmail'), email);
    assert.equal(await value(driver, 'inputPassword'), 'not-the-password');
    assert.equal(await signedIn(driver), false, 'signed in with a wrong password');
    const lines = await app.consoleLines();
    assert.ok(
      lines.some((l) => l.startsWith('An error occured: ') && l.includes('auth/wrong-password')),
      'no "An error occured: " line with the code',
    );
  });
});
