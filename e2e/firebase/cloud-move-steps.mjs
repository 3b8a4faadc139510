// The steps of a move of a board from this machine into the emulators, as a
// user takes them: a board made on the embedded backend, and the sync
// dialog driven from the top bar's menu to the configuration file written
// after the checked copy. Used by cloud-move.test.mjs and the move benchmark.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { By } from 'selenium-webdriver';
import { CLOUD_MS, openHarness, userFields } from '../lib/dashboard.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill } from '../lib/screens.mjs';
import { project } from './emulator-rest.mjs';

/** A 1×1 PNG: the avatar. */
export const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
/** The Storage emulator's address, when the run has one. */
export const storage = process.env.ORVANTI_EMULATOR_STORAGE;

/** A web configuration of the emulators' project, their addresses as host:port. */
export function emulatorConfigText() {
  const p = project();
  return JSON.stringify({
    apiKey: 'demo-api-key',
    authDomain: `${p}.firebaseapp.com`,
    projectId: p,
    storageBucket: `${p}.appspot.com`,
    appId: '1:000000000000:web:0000000000000000000000',
    emulators: {
      auth: process.env.ORVANTI_EMULATOR_AUTH,
      firestore: process.env.ORVANTI_EMULATOR_FIRESTORE,
      ...(storage ? { storage } : {}),
    },
  });
}

/**
 * A board on the embedded backend of `dataDir`, of a new account: rows 2 and
 * 7 renamed, `perRow` shortcuts of each kind in each of `rows`, an avatar
 * (when the run has the Storage emulator). Answers {uid, ids: [{kind, id}]}.
 */
export async function makeLocalBoard(dataDir, email, password, { rows = [0, 2, 7], perRow = 1 } = {}) {
  const backend = await openHarness(dataDir);
  try {
    const { uid } = await backend.createUser(email, password);
    const fields = userFields({ nombre: 'Lucía', apellido: 'Ortega', lang: 'en', template: '0' });
    fields.categorias.mapValue.fields['2'] = { stringValue: 'Trabajo' };
    fields.categorias.mapValue.fields['7'] = { stringValue: 'Música ♪' };
    if (storage) {
      const reply = await backend.request('storage.upload', { path: `users/${uid}3`, base64: PNG });
      assert.equal(reply.ok, true, JSON.stringify(reply.error));
      fields.avatar = { stringValue: `users/${uid}3` };
    }
    await backend.set(`users/${uid}`, fields);
    const ids = [];
    const kinds = { links: 'https://example.com/', folders: '/home/lucia/Música', archivos: '/home/lucia/notas.txt' };
    for (const [i, [kind, url]] of Object.entries(kinds).entries()) {
      for (const slot of rows) {
        for (let n = 0; n < perRow; n++) {
          const label = perRow === 1 ? `${kind} ${slot}` : `${kind} ${slot}.${n}`;
          const date = new Date(1767225600000 + i * 100000 + slot * 1000 + n);
          const id = await backend.writeShortcut(kind, { uid, slot, label, url: `${url}${slot}/${n}`, date });
          ids.push({ kind, id });
        }
      }
    }
    return { uid, ids };
  } finally {
    await backend.close();
  }
}

/**
 * On the board of this machine: opens "Sync across machines", pastes
 * `configText`, continues, and on the page that comes back creates the
 * account `email` there (or, without `create`, signs in to it). Resolves once `configFile` is written (the copy
 * completed and was checked), or without `waitForFile` right after the
 * account button; answers the milliseconds from that button on.
 */
export async function moveThroughDialog(
  driver,
  { configText, email, password, configFile, create = true, waitForFile = true, timeoutMs = 60000 },
) {
  await (await byId(driver, 'navbarDropdown')).click();
  await (await byId(driver, 'btnSync')).click();
  await waitFor(async () => (await byId(driver, 'syncWhere')).isDisplayed(), 'the sync dialog');
  assert.equal(await (await byId(driver, 'syncWhere')).getText(), 'Your board lives on this machine only.');
  // Pasted: the text lands in the field at once, as a paste does.
  await driver.executeScript(
    `const t = document.getElementById('syncConfigText');
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(t, arguments[0]);
     t.dispatchEvent(new Event('input', { bubbles: true }));`,
    configText,
  );
  await (await byId(driver, 'btnSyncContinue')).click();

  // The page comes back for the staged project, the dialog on its sign-in step.
  await waitFor(async () => {
    const field = await driver.findElements(By.id('syncEmail'));
    return field.length > 0 && (await field[0].isDisplayed());
  }, 'the sign-in step after the page loaded again', CLOUD_MS);
  assert.equal(existsSync(configFile), false, 'the configuration is written only after the copy');
  await fill(driver, 'syncEmail', email);
  await fill(driver, 'syncPassword', password);
  const t0 = performance.now();
  await (await byId(driver, create ? 'btnSyncCreate' : 'btnSyncSignIn')).click();
  if (!waitForFile) return 0;
  await waitFor(() => existsSync(configFile), 'the configuration file after the checked copy', timeoutMs, 20);
  return performance.now() - t0;
}

/** The ids of the documents of `kind` whose id_user is `uid` on the Firestore emulator (owner credentials). */
export async function idsOf(kind, uid) {
  const base = `http://${process.env.ORVANTI_EMULATOR_FIRESTORE}/v1/projects/${project()}/databases/(default)/documents`;
  const res = await fetch(`${base}:runQuery`, {
    method: 'POST',
    headers: { Authorization: 'Bearer owner', 'Content-Type': 'application/json' },
    body: JSON.stringify({
      structuredQuery: {
        from: [{ collectionId: kind }],
        where: { fieldFilter: { field: { fieldPath: 'id_user' }, op: 'EQUAL', value: { stringValue: uid } } },
      },
    }),
  });
  if (!res.ok) throw new Error(`querying ${kind}: HTTP ${res.status}`);
  return (await res.json()).filter((r) => r.document).map((r) => r.document.name.split('/').pop()).sort();
}

/**
 * A TCP relay to `target` ("host:port") on a free port of 127.0.0.1, for a
 * connection that is cut at a moment of the test's choosing: `cut()` stops
 * listening and drops every connection. Answers {address, cut}.
 */
export async function cuttableRelay(target) {
  const i = target.lastIndexOf(':');
  const [host, port] = [target.slice(0, i), Number(target.slice(i + 1))];
  const sockets = new Set();
  const server = createServer((client) => {
    const upstream = connect(port, host);
    for (const s of [client, upstream]) {
      sockets.add(s);
      s.on('error', () => {});
      s.on('close', () => sockets.delete(s));
    }
    client.pipe(upstream).pipe(client);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    address: `127.0.0.1:${server.address().port}`,
    cut() {
      server.close();
      for (const s of sockets) s.destroy();
    },
  };
}
