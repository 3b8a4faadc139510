// A board made on this machine's embedded backend moves into a Firebase
// project (the emulators) through "Sync across machines": the configuration
// pasted, the page loaded again for that project, an account created there,
// the copy checked, the configuration written and the program started
// again. The emulators then hold exactly that board, the embedded board is
// as it was, and the next start shows the same board from Firebase.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { defaultBinary, removeDir, tempDir, withApp } from '../lib/app.mjs';
import { CLOUD_MS, openHarness, readBoard, signIn, userFields, waitForRows } from '../lib/dashboard.mjs';
import { readDocument as readLocal } from '../lib/localBackend.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill } from '../lib/screens.mjs';
import { seed } from '../../deploy/firebase/seed-templates.mjs';
import { readDocument, uidOf, uniqueEmail, project, templateSeed } from './emulator-rest.mjs';

const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const storage = process.env.ORVANTI_EMULATOR_STORAGE;

function emulatorConfigText() {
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

/** A board on the embedded backend: renamed rows, the three kinds in several rows, an avatar. */
async function makeLocalBoard(dataDir, email, password) {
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
      for (const slot of [0, 2, 7]) {
        const id = await backend.writeShortcut(kind, { uid, slot, label: `${kind} ${slot}`, url: `${url}${slot}`, date: new Date(1767225600000 + i * 1000 + slot) });
        ids.push({ kind, id });
      }
    }
    return { uid, ids };
  } finally {
    await backend.close();
  }
}

/** A document without the fields that name the account (they differ between the sides), dates as milliseconds. */
function unowned(doc) {
  const { id_user: _u, avatar: _a, ...rest } = doc;
  const ms = (v) => (v instanceof Date ? v.getTime() : v && typeof v.timestamp === 'string' ? Date.parse(v.timestamp) : v);
  return Object.fromEntries(Object.entries(rest).map(([k, v]) => [k, ms(v)]));
}
const readLocalData = (dataDir, kind, id) => readLocal(dataDir, kind, id)?.data ?? null;

test('a board moves from this machine into the emulators through the sync dialog and shows the same after the restart', async () => {
  const config = tempDir('orvanti-e2e-config-');
  const dataDir = tempDir('orvanti-e2e-data-');
  const configFile = join(config, 'orvanti', 'firebase.json');
  const env = { XDG_CONFIG_HOME: config };
  try {
    // The rows come from the templates, which a Firebase project is deployed with.
    const firestoreBase = `http://${process.env.ORVANTI_EMULATOR_FIRESTORE}`;
    await seed(templateSeed(), { firestoreBase, project: project(), authorization: 'Bearer owner' }, null);
    mkdirSync(join(config, 'orvanti'));
    const localEmail = uniqueEmail('move-local');
    const { uid: localUid, ids } = await makeLocalBoard(dataDir, localEmail, 'secreto-123');
    const localBefore = Object.fromEntries(ids.map(({ kind, id }) => [`${kind}/${id}`, readLocalData(dataDir, kind, id)]));
    const email = uniqueEmail('move-cloud');
    let before;

    await withApp({ binary: defaultBinary, dataDir, env }, async ({ driver }) => {
      await signIn(driver, localEmail, 'secreto-123');
      await waitForRows(driver);
      await waitFor(async () => (await readBoard(driver)).flatMap((r) => [...r.links, ...r.carpetas, ...r.archivos]).length === 9, 'the nine shortcuts', CLOUD_MS);
      before = await readBoard(driver);

      // The top bar's menu, then the dialog.
      await (await byId(driver, 'navbarDropdown')).click();
      await (await byId(driver, 'btnSync')).click();
      await waitFor(async () => (await byId(driver, 'syncWhere')).isDisplayed(), 'the sync dialog');
      assert.equal(await (await byId(driver, 'syncWhere')).getText(), 'Your board lives on this machine only.');
      await driver.executeScript(
        `const t = document.getElementById('syncConfigText');
         Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(t, arguments[0]);
         t.dispatchEvent(new Event('input', { bubbles: true }));`,
        emulatorConfigText(),
      );
      await (await byId(driver, 'btnSyncContinue')).click();

      // The page comes back for the staged project, the dialog on its sign-in step.
      await waitFor(async () => {
        const field = await driver.findElements(By.id('syncEmail'));
        return field.length > 0 && (await field[0].isDisplayed());
      }, 'the sign-in step after the page loaded again', CLOUD_MS);
      assert.equal(existsSync(configFile), false, 'the configuration is written only after the copy');
      await fill(driver, 'syncEmail', email);
      await fill(driver, 'syncPassword', 'secreto-456');
      await (await byId(driver, 'btnSyncCreate')).click();
      await waitFor(() => existsSync(configFile), 'the configuration file after the checked copy', 60000);
    });
    assert.deepEqual(JSON.parse(readFileSync(configFile, 'utf8')), JSON.parse(emulatorConfigText()));

    // The emulators hold that board.
    const uid = await waitFor(() => uidOf(email), 'the account on the Auth emulator');
    const user = await readDocument('users', uid);
    const localUser = readLocalData(dataDir, 'users', localUid);
    assert.deepEqual(unowned(user), unowned(localUser));
    assert.equal(user.avatar, storage ? `users/${uid}3` : '');
    for (const { kind, id } of ids) {
      const doc = await readDocument(kind, id);
      assert.ok(doc, `${kind}/${id} in the emulator`);
      assert.equal(doc.id_user, uid);
      assert.deepEqual(unowned(doc), unowned(localBefore[`${kind}/${id}`]));
    }
    if (storage) {
      const bucket = `${project()}.appspot.com`;
      const res = await fetch(`http://${storage}/v0/b/${bucket}/o/${encodeURIComponent(`users/${uid}3`)}?alt=media`, {
        headers: { Authorization: 'Bearer owner' },
      });
      assert.equal(Buffer.from(await res.arrayBuffer()).toString('base64'), PNG);
    }
    // This machine's board is as it was.
    for (const { kind, id } of ids) assert.deepEqual(readLocalData(dataDir, kind, id), localBefore[`${kind}/${id}`]);

    // The next start is on Firebase, signed in, with the same board.
    await withApp({ binary: defaultBinary, dataDir, env }, async ({ driver }) => {
      let last = null;
      const rows = await waitFor(async () => {
        const r = (last = await readBoard(driver));
        return r && r.length === 12 && r.flatMap((x) => [...x.links, ...x.carpetas, ...x.archivos]).length === 9 ? r : null;
      }, 'the moved board', CLOUD_MS).catch(async (err) => {
        const text = await driver.executeScript('return document.body.innerText.slice(0, 300)');
        err.message += ` (last seen: ${JSON.stringify(last)?.slice(0, 400)}; page: ${text})`;
        throw err;
      });
      const shape = (b) => b.map(({ label, category, links, carpetas, archivos }) => ({
        label, category, links: links.map((s) => s.title), carpetas: carpetas.map((s) => s.title), archivos: archivos.map((s) => s.title),
      }));
      assert.deepEqual(shape(rows), shape(before));
    });
  } finally {
    removeDir(config);
    removeDir(dataDir);
  }
});
