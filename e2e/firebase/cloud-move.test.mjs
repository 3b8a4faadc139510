// A board made on this machine's embedded backend moves into a Firebase
// project (the emulators) through "Sync across machines": the configuration
// pasted, the page loaded again for that project, an account created there,
// the copy checked, the configuration written and the program started
// again. The emulators then hold exactly that board, the embedded board is
// as it was, and the next start shows the same board from Firebase.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { defaultBinary, removeDir, tempDir, withApp } from '../lib/app.mjs';
import { CLOUD_MS, readBoard, signIn, waitForRows } from '../lib/dashboard.mjs';
import { readDocument as readLocal } from '../lib/localBackend.mjs';
import { waitFor } from '../lib/page.mjs';
import { signedInShown, signInShown, textOf } from '../lib/screens.mjs';
import { seed } from '../../deploy/firebase/seed-templates.mjs';
import { readDocument, uidOf, uniqueEmail, project, templateSeed } from './emulator-rest.mjs';
import { PNG, cuttableRelay, emulatorConfigText, idsOf, makeLocalBoard, moveThroughDialog, storage } from './cloud-move-steps.mjs';

/** A document without the fields that name the account (they differ between the sides), dates as milliseconds. */
function unowned(doc) {
  const { id_user: _u, avatar: _a, ...rest } = doc;
  const ms = (v) => (v instanceof Date ? v.getTime() : v && typeof v.timestamp === 'string' ? Date.parse(v.timestamp) : v);
  return Object.fromEntries(Object.entries(rest).map(([k, v]) => [k, ms(v)]));
}
/** What a user reads on the board: the rows' names and the shortcuts' titles. */
// A tooltip's "(not found)" is the host's answer about the path at that
// moment (it may come after the first drawing), not the board's content.
const title = (s) => s.title.replace(/ \(not found\)$/, '');
const shape = (b) =>
  b.map(({ label, category, links, carpetas, archivos }) => ({
    label,
    category,
    links: links.map(title),
    carpetas: carpetas.map(title),
    archivos: archivos.map(title),
  }));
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

      await moveThroughDialog(driver, { configText: emulatorConfigText(), email, password: 'secreto-456', configFile });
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
      assert.deepEqual(shape(rows), shape(before));
    });

    // Back on this machine, the same move again into the same account adds nothing.
    const stored = async () => Object.fromEntries(await Promise.all(['links', 'folders', 'archivos'].map(async (k) => [k, await idsOf(k, uid)])));
    const once = await stored();
    assert.deepEqual(Object.values(once).flat().length, ids.length);
    rmSync(configFile);
    await withApp({ binary: defaultBinary, dataDir, env }, async ({ driver }) => {
      // The sign-in here is remembered, or given again.
      await waitFor(async () => (await signedInShown(driver)) || signInShown(driver), 'a screen of this machine', CLOUD_MS);
      if (await signInShown(driver)) await signIn(driver, localEmail, 'secreto-123');
      await waitForRows(driver);
      await moveThroughDialog(driver, { configText: emulatorConfigText(), email, password: 'secreto-456', configFile, create: false });
    });
    assert.deepEqual(await stored(), once);
  } finally {
    removeDir(config);
    removeDir(dataDir);
  }
});

test('a move cut off half-way leaves this machine’s board as it was, says how far it got and keeps no configuration', async () => {
  const config = tempDir('orvanti-e2e-config-');
  const dataDir = tempDir('orvanti-e2e-data-');
  const configFile = join(config, 'orvanti', 'firebase.json');
  const relay = await cuttableRelay(process.env.ORVANTI_EMULATOR_FIRESTORE);
  try {
    await seed(templateSeed(), { firestoreBase: `http://${process.env.ORVANTI_EMULATOR_FIRESTORE}`, project: project(), authorization: 'Bearer owner' }, null);
    mkdirSync(join(config, 'orvanti'));
    const localEmail = uniqueEmail('cut-local');
    const { ids } = await makeLocalBoard(dataDir, localEmail, 'secreto-123', { rows: [...Array(12).keys()], perRow: 4 });
    const localBefore = ids.map(({ kind, id }) => readLocalData(dataDir, kind, id));
    // Firestore through the relay; the account service directly.
    const configText = JSON.stringify({ ...JSON.parse(emulatorConfigText()), emulators: { ...JSON.parse(emulatorConfigText()).emulators, firestore: relay.address } });

    await withApp({ binary: defaultBinary, dataDir, env: { XDG_CONFIG_HOME: config } }, async ({ driver }) => {
      await signIn(driver, localEmail, 'secreto-123');
      await waitForRows(driver);
      const before = await readBoard(driver);
      await moveThroughDialog(driver, { configText, email: uniqueEmail('cut-cloud'), password: 'secreto-456', configFile, waitForFile: false });
      await waitFor(async () => {
        const m = /Copying the board: (\d+) of/.exec((await textOf(driver, 'syncProgressText')) ?? '');
        return m && Number(m[1]) >= 5;
      }, 'the copy under way', 90000, 20);
      relay.cut();
      const failed = await waitFor(() => textOf(driver, 'syncFailed'), 'the failure message', 90000);
      const m = /^The copy stopped after (\d+) of (\d+) documents: ./.exec(failed);
      assert.ok(m, failed);
      assert.ok(Number(m[1]) >= 5 && Number(m[1]) < Number(m[2]), failed);
      assert.match(await textOf(driver, 'syncNothingLost'), /^Your board is as it was/);
      // The board is still the one of this machine, as it was.
      assert.deepEqual(shape(await readBoard(driver)), shape(before));
    });
    assert.equal(existsSync(configFile), false);
    assert.deepEqual(ids.map(({ kind, id }) => readLocalData(dataDir, kind, id)), localBefore);
  } finally {
    relay.cut();
    removeDir(config);
    removeDir(dataDir);
  }
});
