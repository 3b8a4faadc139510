// The shortcut dialogs of the real program built against the Firebase
// backend, on the emulators: a website made, edited to the front of its
// group, one deleted through the confirmation, and a change saved after the
// shortcut was deleted elsewhere, which fails without leaving a stray
// document behind. What the app wrote is read back with the emulators' owner
// credentials.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { repoRoot, withApp } from '../lib/app.mjs';
import { byId, waitFor } from '../lib/page.mjs';
import { fill } from '../lib/screens.mjs';
import { seed } from '../../deploy/firebase/seed-templates.mjs';
import { project, readDocument, uidOf, uniqueEmail, templateSeed } from './emulator-rest.mjs';
import {
  addShortcut,
  dialogOpen,
  labelsIn,
  menuEntry,
  signUp,
  waitForClosed,
} from '../tests/dashboard-shortcuts.test.mjs';

const binary = process.env.ORVANTI_FIREBASE_BINARY || join(repoRoot, 'build', 'firebase-e2e', 'bin', 'orvanti');
// The first listen stream of a fresh emulator can take a few seconds on a loaded two-core machine.
const CLOUD_MS = 30000;
const firestore = () => `http://${process.env.ORVANTI_EMULATOR_FIRESTORE}`;

/** Deletes a document as another machine would, past the rules. */
async function deleteElsewhere(collection, id) {
  const url = `${firestore()}/v1/projects/${project()}/databases/(default)/documents/${collection}/${id}`;
  const res = await fetch(url, { method: 'DELETE', headers: { Authorization: 'Bearer owner' } });
  assert.equal(res.ok, true, `deleting ${collection}/${id}: HTTP ${res.status}`);
}

test('a website made, edited to the front and deleted; an edit of one deleted elsewhere leaves nothing behind', async () => {
  await seed(templateSeed(), { firestoreBase: firestore(), project: project(), authorization: 'Bearer owner' }, null);

  await withApp({ binary }, async (app) => {
    const { driver } = app;
    const email = uniqueEmail('shortcuts');
    await signUp(driver, email, CLOUD_MS);
    const uid = await uidOf(email);

    await addShortcut(driver, { row: 4, kind: 'link', label: 'one', url: 'https://one.example' });
    await addShortcut(driver, { row: 4, kind: 'link', label: 'two', url: 'https://two.example' });
    await waitFor(async () => (await labelsIn(driver, 4, 'links')).join() === 'two,one', 'two before one', CLOUD_MS);

    // Edit "one": stored with the three fields renewed, shown first.
    await menuEntry(driver, 'one', 'edit');
    await waitFor(() => dialogOpen(driver, 'editAccesoModal'), 'the edit dialog');
    const oneId = await driver.findElement(By.id('formAccesoEditBtn')).getAttribute('data-id');
    await fill(driver, 'formAccesoEditLabel', 'uno');
    await fill(driver, 'formAccesoEditUrlLink', 'https://uno.example');
    await (await byId(driver, 'formAccesoEditBtn')).click();
    await waitForClosed(driver, 'editAccesoModal');
    await waitFor(async () => (await labelsIn(driver, 4, 'links')).join() === 'uno,two', 'uno first', CLOUD_MS);
    const one = await readDocument('links', oneId);
    assert.deepEqual(
      [one.label, one.url, one.id_folder, one.id_user, one.icon],
      ['uno', 'https://uno.example', 4, uid, ''],
    );

    // "two" deleted on another machine while its edit dialog is open here:
    // the save fails, the dialog closes, and no document comes back.
    await menuEntry(driver, 'two', 'edit');
    await waitFor(() => dialogOpen(driver, 'editAccesoModal'), 'the edit dialog');
    const twoId = await driver.findElement(By.id('formAccesoEditBtn')).getAttribute('data-id');
    await deleteElsewhere('links', twoId);
    await waitFor(
      async () => (await labelsIn(driver, 4, 'links')).join() === 'uno',
      'two gone from the board',
      CLOUD_MS,
    );
    await fill(driver, 'formAccesoEditLabel', 'dos');
    await (await byId(driver, 'formAccesoEditBtn')).click();
    await waitForClosed(driver, 'editAccesoModal');
    assert.equal(await readDocument('links', twoId), null);
    assert.equal(await driver.findElement(By.id('formAccesoEditBtn')).getAttribute('data-id'), '');

    // Delete "uno" through the confirmation.
    await menuEntry(driver, 'uno', 'delete');
    await waitFor(() => dialogOpen(driver, 'delConfirmModal'), 'the delete confirmation');
    await (await byId(driver, 'delConfirmBtn')).click();
    await waitForClosed(driver, 'delConfirmModal');
    await waitFor(async () => (await labelsIn(driver, 4, 'links')).length === 0, 'uno gone from the board', CLOUD_MS);
    assert.equal(await readDocument('links', oneId), null);
  });
});
