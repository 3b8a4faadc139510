// The signed-in screen as a test sees it: signing up, in and out as a user
// does, the board read back as plain data, and shortcuts written by a second
// process through the embedded backend's harness on the same data directory.
//
//   await signUp(driver, { nombre, apellido, email, password, lang: 'es' });
//   const rows = await waitForRows(driver);         // [{slot, label, category, links, carpetas, archivos}]
//   const backend = await openHarness(dataDir);     // a second process on the same folder
//   const { uid } = await backend.signIn(email, password);
//   const id = await backend.writeShortcut('links', { uid, slot: 3, label, url, date });
//   await backend.close();
//   await logOut(driver);                           // opens the top bar's menu, then Log Out
//
// Everything here waits through page.mjs's waitFor, so a failure names what
// did not come. No session marker is ever returned or printed: the harness
// keeps its own token inside the session object.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { createInterface } from 'node:readline';
import { By } from 'selenium-webdriver';
import { byId, waitFor } from './page.mjs';
import { fill, followLink, waitForSignedIn, waitForSignIn } from './screens.mjs';
import { harnessBinary } from './localBackend.mjs';

/** The sign-in and sign-up of the embedded backend hash passwords: allow for a loaded machine. */
export const CLOUD_MS = 30000;

/**
 * Signs up through the sign-up screen from the sign-in screen and waits for
 * the signed-in screen. `lang` 'es' switches the screen to Spanish first
 * (the first run is English), so the account is stored with that language.
 */
export async function signUp(driver, { nombre, apellido, email, password, lang = 'en' }) {
  await followLink(driver, '/register');
  const title = () => driver.executeScript("return document.querySelector('h3.loginTitle')?.textContent ?? ''");
  if (lang === 'es' && (await title()) !== 'Regístrate en Orvanti') {
    await (await byId(driver, 'langChange')).click();
    await waitFor(async () => (await title()) === 'Regístrate en Orvanti', 'the Spanish sign-up screen');
  }
  await fill(driver, 'inputName', nombre);
  await fill(driver, 'inputLastname', apellido);
  await fill(driver, 'inputEmail', email);
  await fill(driver, 'inputPassword', password);
  await (await byId(driver, 'btnSubmit')).click();
  await waitForSignedIn(driver, CLOUD_MS);
}

/** Signs in on the sign-in screen and waits for the signed-in screen. */
export async function signIn(driver, email, password) {
  await waitForSignIn(driver);
  await fill(driver, 'inputEmail', email);
  await fill(driver, 'inputPassword', password);
  await (await byId(driver, 'btnSubmit')).click();
  await waitForSignedIn(driver, CLOUD_MS);
}

/**
 * Log Out as a user reaches it: the name in the top bar opens the menu, then
 * the entry is clicked once it shows. Answers when the sign-in screen is up.
 */
export async function logOut(driver) {
  await (await byId(driver, 'navbarDropdown')).click();
  const entry = await byId(driver, 'btnLogOut');
  await waitFor(() => entry.isDisplayed(), 'the Log Out entry in the open menu');
  await entry.click();
  await waitForSignIn(driver);
}

// Reads the whole board in one script: every row with its cells and every
// shortcut with what a user sees of it. Shortcuts carry their group's order.
const READ_BOARD = `
  const list = document.getElementById('folderList');
  if (!list) return null;
  const text = (el) => (el ? el.textContent : null);
  const shortcuts = (row, group) => [...row.querySelectorAll('.accesos .' + group + ' .acceso')].map((a) => {
    const label = a.querySelector('.txtCenter.toolt');
    const img = a.querySelector('img');
    return {
      text: text(label),
      title: label ? label.getAttribute('data-title') : null,
      icon: img ? img.getAttribute('src') : null,
      alt: img ? img.getAttribute('alt') : null,
      loaded: img ? img.complete && img.naturalWidth > 0 : false,
    };
  });
  return [...list.querySelectorAll('.folder')].map((row) => {
    const avatar = row.querySelector('.label img.folderAvatar');
    return {
      avatar: avatar ? new URL(avatar.src, location.href).pathname : null,
      label: text(row.querySelector('.label .folderName')),
      category: text(row.querySelector('.category .folderCategory')),
      hasPencil: !!row.querySelector('.category .folderEdit'),
      add: text(row.querySelector('.add .addIcon')),
      links: shortcuts(row, 'links'),
      carpetas: shortcuts(row, 'carpetas'),
      archivos: shortcuts(row, 'archivos'),
    };
  });
`;

/** The board as data: one entry per row (see READ_BOARD), or null without `folderList`. */
export const readBoard = (driver) => driver.executeScript(READ_BOARD);

/** Waits until the board has `count` rows; answers the rows. */
export async function waitForRows(driver, count = 12, timeoutMs = CLOUD_MS) {
  let last = null;
  try {
    return await waitFor(
      async () => {
        last = await readBoard(driver);
        return last && last.length === count ? last : null;
      },
      `${count} rows on the board`,
      timeoutMs,
    );
  } catch (err) {
    err.message += ` (last seen: ${last === null ? 'no folderList' : `${last.length} rows`})`;
    throw err;
  }
}

/** Waits until readBoard() satisfies check(rows) (sync or async); answers the rows. */
export function waitForBoard(driver, check, what, timeoutMs = CLOUD_MS) {
  return waitFor(
    async () => {
      const rows = await readBoard(driver);
      return rows && (await check(rows)) ? rows : null;
    },
    what,
    timeoutMs,
  );
}

/**
 * The day background on the container `content`: the address in its
 * computed style, and whether that picture really decodes (loaded again in
 * the page with new Image()): {path, width, height} or {path, error}.
 */
export function dayBackground(driver) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const content = document.getElementById('content');
    const value = content ? getComputedStyle(content).backgroundImage : 'none';
    const m = /url\\(["']?(.*?)["']?\\)/.exec(value);
    if (!m) return done({ path: null, value });
    const url = new URL(m[1], location.href);
    const img = new Image();
    img.onload = () => done({ path: url.pathname, width: img.naturalWidth, height: img.naturalHeight });
    img.onerror = () => done({ path: url.pathname, error: 'the picture did not load' });
    img.src = url.href;
  `);
}

/** The local day of the month, as the dashboard's day check takes it. */
export const today = () => new Date().getDate();

/** A document id as the cloud client makes them: 20 characters of A-Z, a-z, 0-9. */
export function newDocId() {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
  return [...randomBytes(20)].map((b) => alphabet[b % alphabet.length]).join('');
}

/** The stored fields of a shortcut, in the REST value form the backend keeps. */
export function shortcutFields({ uid, slot, label, url, date = new Date() }) {
  const text = (v) => (typeof v === 'string' ? { stringValue: v } : v);
  return {
    edit_date: { timestampValue: date.toISOString() },
    icon: { stringValue: '' },
    id_folder: typeof slot === 'number' ? { integerValue: String(slot) } : text(slot),
    id_user: { stringValue: uid },
    label: text(label),
    url: text(url),
  };
}

/** The user document a sign-up writes, in the REST value form. */
export function userFields({ nombre, apellido, lang, template = '0' }) {
  const s = (v) => ({ stringValue: v });
  const categorias = Object.fromEntries(Array.from({ length: 12 }, (_, i) => [String(i), s('Click para editar')]));
  return {
    nombre: s(nombre),
    apellido: s(apellido),
    avatar: s(''),
    categorias: { mapValue: { fields: categorias } },
    settings: { mapValue: { fields: { current_template: s(template), lang: s(lang) } } },
  };
}

/**
 * A second process on the data directory: the backend's harness, kept
 * running so that each write is one line and its reply. Unlike
 * localBackend.mjs's harnessRequests it may run while the app is open on the
 * same folder; the app learns of its commits as of any other process's.
 *
 * The session object:
 *   request(method, args)  → the reply {ok, value} / {ok: false, error}
 *   createUser / signIn(email, password) → {uid}; later requests carry its token
 *   set(path, fields, merge) → throws unless the write succeeded
 *   writeShortcut(kind, {uid, slot, label, url, date}) → the new document id
 *   close()                → ends the harness
 */
export async function openHarness(dataDir) {
  if (!existsSync(harnessBinary)) throw new Error(`no backend harness at ${harnessBinary} (run make build)`);
  const child = spawn(harnessBinary, [], {
    env: { ...process.env, ORVANTI_DATA_DIR: dataDir },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  child.stdin.on('error', () => {});
  const pending = new Map();
  let ended = null;
  const endedPromise = new Promise((resolveEnd) => {
    child.on('error', (e) => {
      ended = `the backend harness failed: ${e.message}`;
      resolveEnd();
    });
    child.on('close', (code, signal) => {
      ended ??= `the backend harness ended with ${signal ?? code}: ${stderr}`;
      resolveEnd();
    });
  }).then(() => {
    for (const { reject } of pending.values()) reject(new Error(ended));
    pending.clear();
  });
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (!line.trim()) return;
    let msg;
    try {
      msg = JSON.parse(line);
    } catch {
      return;
    }
    if (typeof msg.id !== 'number' || !pending.has(msg.id)) return; // events
    pending.get(msg.id).resolve(msg);
    pending.delete(msg.id);
  });

  let nextId = 1;
  let token = null;
  const request = (method, args = {}) => {
    if (ended) return Promise.reject(new Error(ended));
    const id = nextId++;
    const envelope = { id, method, args, ...(token ? { token } : {}) };
    return new Promise((resolveReply, reject) => {
      pending.set(id, { resolve: resolveReply, reject });
      child.stdin.write(JSON.stringify(envelope) + '\n');
    });
  };
  const account = (method) => async (email, password) => {
    const reply = await request(method, { email, password });
    if (!reply.ok) throw new Error(`${method} ${email}: ${reply.error?.code}`);
    token = reply.value.refreshToken; // kept here only, never returned
    return { uid: reply.value.uid };
  };
  const set = async (path, fields, merge = false) => {
    const reply = await request('store.set', { path, fields, merge });
    if (!reply.ok) throw new Error(`store.set ${path}: ${reply.error?.code} ${reply.error?.message}`);
  };
  return {
    request,
    createUser: account('auth.createUser'),
    signIn: account('auth.signIn'),
    set,
    async writeShortcut(kind, shortcut) {
      const id = shortcut.id ?? newDocId();
      await set(`${kind}/${id}`, shortcutFields(shortcut));
      return id;
    },
    async close() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
      await endedPromise;
      clearTimeout(timer);
    },
  };
}

/** The block of the shortcut whose tooltip text is `title`: the click target of its menu. */
export async function shortcutBlock(driver, title) {
  return waitFor(async () => {
    const labels = await driver.findElements(By.css('#folderList .acceso .txtCenter.toolt'));
    for (const label of labels) {
      if ((await label.getAttribute('data-title')) === title) return label.findElement(By.xpath('..'));
    }
    return null;
  }, `the shortcut "${title}"`);
}

/** True when the context menu `cm_<id>` exists and is shown. */
export const menuShown = (driver, id) =>
  driver.executeScript(
    `const m = document.getElementById('cm_' + arguments[0]);
     if (!m) return false;
     const s = getComputedStyle(m);
     return s.display !== 'none' && s.visibility !== 'hidden' && m.getClientRects().length > 0;`,
    id,
  );
