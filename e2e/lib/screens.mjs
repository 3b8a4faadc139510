// The account screens and the signed-in screen as a test sees them: element
// ids and the few facts the tests read again and again.
import { By } from 'selenium-webdriver';
import { byId, exists, waitFor } from './page.mjs';
import { keepSecret } from './secrets.mjs';

/** Types text into the field with this id (replacing what it holds). */
export async function fill(driver, id, text) {
  const field = await byId(driver, id);
  await field.clear();
  if (text) await field.sendKeys(text);
  return field;
}

export const valueOf = (driver, id) => driver.executeScript('return document.getElementById(arguments[0]).value', id);

/** The text content of an element (as written, not as CSS shows it). */
export const textOf = (driver, id) =>
  driver.executeScript('const e = document.getElementById(arguments[0]); return e ? e.textContent : null;', id);

/** The signed-in screen (the dashboard's container) is showing. */
export const signedInShown = (driver) => exists(driver, 'content');

/** The sign-in screen is showing: its error area and button are there. */
export const signInShown = async (driver) => (await exists(driver, 'errorLogin')) && exists(driver, 'btnSubmit');

export const waitForSignedIn = (driver, timeoutMs = 15000) =>
  waitFor(() => signedInShown(driver), 'the signed-in screen', timeoutMs);

export const waitForSignIn = (driver, timeoutMs = 10000) => waitFor(() => signInShown(driver), 'the sign-in screen', timeoutMs);

/** The flag's picture path, e.g. "/img/lang/es.png". */
export const flagPath = (driver) =>
  driver.executeScript("return new URL(document.getElementById('langChange').src).pathname");

/** Follows the link with this target inside the links block, as a user would. */
export async function followLink(driver, to) {
  const link = await waitFor(async () => (await driver.findElements(By.css(`.formLinks a[href="${to}"]`)))[0], `a link to ${to}`);
  await link.click();
  await waitFor(async () => (await driver.executeScript('return location.pathname')) === to, `the path ${to}`);
}

/** Waits until the error area with this id holds some text; answers it. */
export const errorText = (driver, id, timeoutMs = 15000) =>
  waitFor(async () => (await textOf(driver, id)) || null, `text in #${id}`, timeoutMs);

/**
 * The session marker the interface keeps in the web view's durable storage:
 * the local backend's remembered sign-in in localStorage, or the Firebase
 * SDK's in IndexedDB. Null when there is none.
 */
export async function storedRefreshToken(driver) {
  // Registered as a secret, so no failure report prints it.
  const token = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const find = (value) => {
      if (!value || typeof value !== 'object') return null;
      if (typeof value.refreshToken === 'string' && value.refreshToken) return value.refreshToken;
      for (const inner of Object.values(value)) { const t = find(inner); if (t) return t; }
      return null;
    };
    for (let i = 0; i < localStorage.length; i++) {
      try { const t = find(JSON.parse(localStorage.getItem(localStorage.key(i)))); if (t) return done(t); } catch {}
    }
    if (!indexedDB) return done(null);
    const open = indexedDB.open('firebaseLocalStorageDb');
    open.onerror = () => done(null);
    open.onupgradeneeded = () => { open.transaction.abort(); done(null); };
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('firebaseLocalStorage')) { db.close(); return done(null); }
      const all = db.transaction('firebaseLocalStorage').objectStore('firebaseLocalStorage').getAll();
      all.onsuccess = () => { db.close(); done(find(all.result)); };
      all.onerror = () => { db.close(); done(null); };
    };
  `);
  return keepSecret(token);
}
