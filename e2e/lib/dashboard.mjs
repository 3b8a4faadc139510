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
//   const icons = await faviconServer({ known: ['https://example.com/'] });
//   await redirectFavicons(driver, icons.base);     // before the board draws
//
// Everything here waits through page.mjs's waitFor, so a failure names what
// did not come. No session marker is ever returned or printed: the harness
// keeps its own token inside the session object.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { deflateSync } from 'node:zlib';
import { randomBytes } from 'node:crypto';
import { createInterface } from 'node:readline';
import { By } from 'selenium-webdriver';
import { byId, waitFor } from './page.mjs';
import { fill, followLink, textOf, valueOf, waitForSignedIn, waitForSignIn } from './screens.mjs';
import { windowsTitled } from './x11.mjs';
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
  try {
    await waitForSignedIn(driver, CLOUD_MS);
  } catch (err) {
    const shown = await valueOf(driver, 'inputEmail').catch(() => null);
    err.message += ` (e-mail field ${JSON.stringify(shown)}, error area ${JSON.stringify(await textOf(driver, 'errorLogin'))})`;
    throw err;
  }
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
// shortcut with what a user sees of it. Shortcuts carry their group's order;
// inView says whether some of the shortcut shows, inside its group's line
// and the window.
const READ_BOARD = `
  const list = document.getElementById('folderList');
  if (!list) return null;
  const text = (el) => (el ? el.textContent : null);
  const lines = new Map();
  const shows = (a) => {
    const line = a.closest('.groupLine');
    if (!lines.has(line)) lines.set(line, line ? line.getBoundingClientRect() : null);
    const l = lines.get(line);
    const r = a.getBoundingClientRect();
    const left = Math.max(r.left, l ? l.left : 0, 0), right = Math.min(r.right, l ? l.right : innerWidth, innerWidth);
    const top = Math.max(r.top, l ? l.top : 0, 0), bottom = Math.min(r.bottom, l ? l.bottom : innerHeight, innerHeight);
    return right > left && bottom > top;
  };
  const shortcuts = (row, group) => [...row.querySelectorAll('.accesos .' + group + ' .acceso')].map((a) => {
    const label = a.querySelector('.txtCenter.toolt');
    const img = a.querySelector('img');
    return {
      text: text(label),
      title: label ? label.getAttribute('data-title') : null,
      icon: img ? img.getAttribute('src') : null,
      alt: img ? img.getAttribute('alt') : null,
      loaded: img ? img.complete && img.naturalWidth > 0 : false,
      inView: shows(a),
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
 * computed style, what the UI file store answers for it (`type`, the answer's
 * content type: the store answers the entry document, text/html, for a path
 * it does not hold), and whether the picture really decodes (loaded again in
 * the page with new Image()): {path, type, width, height} or {path, type, error}.
 */
export function dayBackground(driver) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const content = document.getElementById('content');
    const value = content ? getComputedStyle(content).backgroundImage : 'none';
    const m = /url\\(["']?(.*?)["']?\\)/.exec(value);
    if (!m) return done({ path: null, value });
    const url = new URL(m[1], location.href);
    fetch(url.href).then((r) => r.headers.get('content-type'), (e) => 'fetch failed: ' + e.message).then((type) => {
      const img = new Image();
      img.onload = () => done({ path: url.pathname, type, width: img.naturalWidth, height: img.naturalHeight });
      img.onerror = () => done({ path: url.pathname, type, error: 'the picture did not load' });
      img.src = url.href;
    });
  `);
}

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

/**
 * A secondary click on `element` with real X pointer events (xdotool): the
 * driver's own context click releases the primary button instead, which the
 * page sees as a click. The pointer is moved over the element's centre; the
 * web view fills the window below the menu bar.
 */
export async function secondaryClick(driver, element) {
  const [win] = windowsTitled('Orvanti');
  if (!win) throw new Error('no window titled Orvanti');
  const at = await driver.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
    element,
  );
  const x = Math.round(win.x + at.x);
  const y = Math.round(win.y + win.height - (await driver.executeScript('return window.innerHeight')) + at.y);
  execFileSync('xdotool', ['mousemove', '--sync', String(x), String(y)]);
  await waitFor(() => driver.executeScript("return arguments[0].matches(':hover')", element), 'the pointer over the element', 5000);
  execFileSync('xdotool', ['click', '3']);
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

/** A 64 × 64 PNG of one colour [r, g, b]. */
export function png64([r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(64, 0);
  header.writeUInt32BE(64, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB
  const line = Buffer.from([0, ...Array.from({ length: 64 }, () => [r, g, b]).flat()]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: 64 }, () => line)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/**
 * A stand-in for the favicon lookup service on a free local port. It answers
 * GET /s2/favicons?sz=64&domain_url=<address> with a 64 × 64 picture of its
 * own when the address is one of `known` (every address when `known` is
 * omitted), and with 404 otherwise. The address is compared after undoing the
 * engine's percent-encoding of what a URL cannot carry (spaces, non-ASCII).
 *
 *   base          "http://127.0.0.1:<port>"
 *   queries       the query strings received, raw, in order
 *   onQuery(fn)   fn(query) after each answer
 *   close()
 */
export async function faviconServer({ known = null } = {}) {
  const queries = [];
  const listeners = [];
  const picture = (address) => {
    let hue = 0;
    for (const c of address) hue = (hue * 31 + c.charCodeAt(0)) % 256;
    return png64([hue, 255 - hue, 128]);
  };
  const server = createServer((req, res) => {
    const raw = req.url ?? '';
    const q = raw.indexOf('?');
    const query = q < 0 ? '' : raw.slice(q + 1);
    queries.push(query);
    const m = /^sz=64&domain_url=(.*)$/s.exec(query);
    let address = m ? m[1] : null;
    try {
      if (address !== null) address = decodeURI(address);
    } catch {
      // kept as received
    }
    if (raw.slice(0, q < 0 ? raw.length : q) === '/s2/favicons' && address !== null && (!known || known.includes(address))) {
      res.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' });
      res.end(picture(address));
    } else {
      res.writeHead(404, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' });
      res.end('unknown site');
    }
    for (const fn of listeners) fn(query);
  });
  await new Promise((resolveListen, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolveListen);
  });
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    queries,
    onQuery: (fn) => listeners.push(fn),
    close: () => new Promise((resolveClose) => {
      server.closeAllConnections?.();
      server.close(() => resolveClose());
    }),
  };
}

/**
 * Sends the board's favicon lookups to `base` instead of the service address
 * compiled into the build (which this machine cannot reach): from now on, a
 * picture address of an image whose path is /s2/favicons keeps its path and
 * query and gets `base`'s origin. The addresses as the board made them are
 * kept in window.__faviconAsked (see faviconsAsked). Install it before the
 * board draws; it lasts as long as the document.
 */
export function redirectFavicons(driver, base) {
  return driver.executeScript(
    `const base = arguments[0];
     if (window.__faviconAsked) return;
     window.__faviconAsked = [];
     const rewrite = (el, value) => {
       if (!(el instanceof HTMLImageElement) || typeof value !== 'string') return value;
       const m = /^[a-z][a-z0-9+.-]*:[/][/][^/?#]*([/]s2[/]favicons[?].*)$/is.exec(value);
       if (!m || value.startsWith(base + '/')) return value;
       window.__faviconAsked.push(value);
       return base + m[1];
     };
     const setAttribute = Element.prototype.setAttribute;
     Element.prototype.setAttribute = function (name, value) {
       return setAttribute.call(this, name, String(name).toLowerCase() === 'src' ? rewrite(this, String(value)) : value);
     };
     const src = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, 'src');
     Object.defineProperty(HTMLImageElement.prototype, 'src', {
       ...src,
       set(value) { src.set.call(this, rewrite(this, String(value))); },
     });`,
    base,
  );
}

/** The favicon addresses as the board made them, before redirectFavicons changed them. */
export const faviconsAsked = (driver) => driver.executeScript('return window.__faviconAsked ?? []');
