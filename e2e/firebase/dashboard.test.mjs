// The dashboard of the Firebase build on the emulators: a sign-up lands on
// the twelve rows of the starting template, and shortcuts written to the
// Firestore emulator from outside the app (its REST interface, owner
// credentials) appear on the board without a reload, newest first; Log Out
// through the top bar's menu ends on the English sign-in screen, and signing
// in again shows the same board.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot, withApp } from '../lib/app.mjs';
import { logOut, newDocId, shortcutFields, signIn, signUp, waitForBoard, waitForRows } from '../lib/dashboard.mjs';
import { seed } from '../../deploy/firebase/seed-templates.mjs';
import { project, uidOf, uniqueEmail, templateSeed } from './emulator-rest.mjs';

const binary = process.env.ORVANTI_FIREBASE_BINARY || join(repoRoot, 'build', 'firebase-e2e', 'bin', 'orvanti');
const catalogue = JSON.parse(readFileSync(join(repoRoot, 'art', 'catalogue.json'), 'utf8'));

function firestoreBase() {
  const host = process.env.ORVANTI_EMULATOR_FIRESTORE;
  if (!host) throw new Error('ORVANTI_EMULATOR_FIRESTORE is not set: run this suite through scripts/tests.d/65-e2e-firebase');
  return `http://${host}`;
}

/** Writes a whole document with the emulator's owner credentials (past every rule). */
async function writeDocument(collection, id, fields) {
  const url = `${firestoreBase()}/v1/projects/${project()}/databases/(default)/documents/${collection}/${id}`;
  const res = await fetch(url, {
    method: 'PATCH',
    headers: { Authorization: 'Bearer owner', 'Content-Type': 'application/json' },
    body: JSON.stringify({ fields }),
  });
  if (!res.ok) throw new Error(`writing ${collection}/${id}: HTTP ${res.status} ${await res.text()}`);
}

test('a sign-up shows the starting template; shortcuts written to the emulator appear; out and in again', async () => {
  await seed(templateSeed(), { firestoreBase: firestoreBase(), project: project(), authorization: 'Bearer owner' }, null);
  const template = catalogue.active.find((t) => t.id === '0');
  await withApp({ binary }, async ({ driver }) => {
    const email = uniqueEmail('board');
    const password = 'board-pass-3';
    await signUp(driver, { nombre: 'Iris', apellido: 'Mar', email, password, lang: 'es' });
    const rows = await waitForRows(driver);
    assert.deepEqual(
      rows.map((r) => r.label),
      template.folders.map((f) => f.label_es),
    );
    const uid = await uidOf(email);
    assert.ok(uid, 'no account on the Auth emulator');

    const slot = template.folders[2].id;
    const now = Date.now();
    await writeDocument('links', newDocId(), shortcutFields({ uid, slot, label: 'Older', url: 'https://example.com/a', date: new Date(now - 1000) }));
    await writeDocument('links', newDocId(), shortcutFields({ uid, slot, label: 'Newer', url: 'https://example.com/b', date: new Date(now) }));
    await writeDocument('folders', newDocId(), shortcutFields({ uid, slot, label: 'Home', url: '/tmp', date: new Date(now) }));
    const settled = (r) => r.every((row) => [...row.links, ...row.carpetas, ...row.archivos].every((sc) => sc.loaded));
    const board = await waitForBoard(
      driver,
      (r) => r[2].links.length === 2 && r[2].carpetas.length === 1 && settled(r),
      'the shortcuts written to the emulator',
    );
    assert.deepEqual(board[2].links.map((s) => s.title), ['Newer', 'Older']);
    assert.deepEqual(board[2].carpetas.map((s) => s.title), ['Home']);
    await driver.executeScript('window.__sameDocument = true');

    await logOut(driver);
    const title = await driver.executeScript("return document.querySelector('h3.loginTitle')?.textContent");
    assert.equal(title, 'Get into your universe', 'the sign-in screen after Log Out is not in English');
    await signIn(driver, email, password);
    const again = await waitForBoard(
      driver,
      (r) => r.length === 12 && r[2].links.length === 2 && r[2].carpetas.length === 1 && settled(r),
      'the same board after signing in again',
    );
    assert.deepEqual(again, board);
    assert.equal(await driver.executeScript('return window.__sameDocument === true'), true, 'the page was reloaded');
  });
});
