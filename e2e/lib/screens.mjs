// The account screens and the signed-in screen as a test sees them: element
// ids, the few facts the tests read again and again, and the session marker
// the app keeps for its next start.
import { By } from 'selenium-webdriver';
import { byId, exists, waitFor } from './page.mjs';
import { keepSecret } from './secrets.mjs';
import { markerHash, rememberedSessionHash } from './localBackend.mjs';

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
 * Starts recording, in the page's memory, the session marker (the token) the
 * page receives in its sign-in replies and sends with its calls. Install it
 * before the sign-in; a new page load needs it again. The recorder keeps no
 * other part of a call.
 */
export async function watchSessionMarkers(driver) {
  await driver.executeScript(`
    if (window.__orvantiMarkers) return;
    const seen = (window.__orvantiMarkers = { last: null });
    const take = (kind) => (e) => {
      try {
        const msg = JSON.parse(e.detail);
        const t = kind === 'call' ? msg.token : msg.ok && msg.value && msg.value.refreshToken;
        if (typeof t === 'string' && t) seen.last = t;
      } catch {}
    };
    document.addEventListener('orvanti-host-call', take('call'), true);
    document.addEventListener('orvanti-host-reply', take('reply'), true);
  `);
}

/** The marker the page last received or sent since watchSessionMarkers (a secret), or null. */
export async function sessionMarker(driver) {
  const marker = await driver.executeScript('return window.__orvantiMarkers ? window.__orvantiMarkers.last : null');
  return keepSecret(marker);
}

/**
 * The session marker the app keeps for its next start, or null while there
 * is none. On the local backend that is the page's current marker (see
 * watchSessionMarkers) when the database remembers its session: the database
 * holds only the marker's hash, the page keeps the marker in memory. On a
 * Firebase build it is the SDK's token in IndexedDB. Registered as a secret.
 */
export async function storedRefreshToken(app) {
  const marker = await sessionMarker(app.driver);
  if (marker && rememberedSessionHash(app.dataDir) === markerHash(marker)) return marker;
  return keepSecret(await sdkStoredToken(app.driver));
}

/** Whether this text is anywhere in the page's localStorage (keys or values). */
export const inLocalStorage = (driver, text) =>
  driver.executeScript(
    `for (let i = 0; i < localStorage.length; i++) {
       const k = localStorage.key(i);
       if (k.includes(arguments[0]) || (localStorage.getItem(k) || '').includes(arguments[0])) return true;
     }
     return false;`,
    text,
  );

// The Firebase SDK's stored token (IndexedDB), or null.
function sdkStoredToken(driver) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const find = (value) => {
      if (!value || typeof value !== 'object') return null;
      if (typeof value.refreshToken === 'string' && value.refreshToken) return value.refreshToken;
      for (const inner of Object.values(value)) { const t = find(inner); if (t) return t; }
      return null;
    };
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
}
