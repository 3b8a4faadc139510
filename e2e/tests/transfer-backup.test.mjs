// A backup of the whole board and its restore on the real program with its
// embedded backend: a board of the three kinds with renamed rows and an
// avatar, backed up through the save chooser, refused when damaged or of a
// newer version (nothing changes), restored into a fresh account through
// the open chooser, where it compares equal; restoring it again adds nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { withApp, removeDir } from '../lib/app.mjs';
import { waitFor } from '../lib/page.mjs';
import { chooseInHome, saveAs } from '../lib/chooser.mjs';
import { logOut, openHarness, signIn, userFields } from '../lib/dashboard.mjs';
import { plainFields, query, readDocument } from '../lib/localBackend.mjs';
import {
  atChooser,
  transferFolders,
  drawnShortcuts,
  openTransfer,
  resultOf,
  startAction,
  textIn,
} from './transfer-steps.mjs';

const PASSWORD = 'transfer-pass-1';
// A 1 x 1 PNG.
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

/** The stored shortcuts of `uid`, kind and fields, in one order. */
function shortcutsOf(dataDir, uid) {
  const out = [];
  for (const kind of ['links', 'folders', 'archivos']) {
    for (const r of query(dataDir, `SELECT fields FROM documents WHERE collection='${kind}'`)) {
      const f = plainFields(JSON.parse(r.fields));
      // A shortcut with no add_date of its own was added when it was last edited.
      const iso = (d) => new Date(d).toISOString();
      if (f.id_user !== uid) continue;
      out.push([kind, f.id_folder, f.label, f.url, iso(f.edit_date), iso(f.add_date ?? f.edit_date)]);
    }
  }
  return out.sort();
}

test('a board backed up, refused when damaged or newer, and restored into a fresh account compares equal', async () => {
  const { root, home, dataDir } = transferFolders();
  try {
    // Account A: renamed rows, an avatar, one shortcut of each kind. Account B: a fresh board.
    const harness = await openHarness(dataDir);
    let uidA;
    let uidB;
    try {
      ({ uid: uidB } = await harness.createUser('b@example.com', PASSWORD));
      await harness.set(`users/${uidB}`, userFields({ nombre: 'Bea', apellido: 'Gil', lang: 'en' }));
      ({ uid: uidA } = await harness.createUser('a@example.com', PASSWORD));
      await harness.set(`users/${uidA}`, userFields({ nombre: 'Ana', apellido: 'Ruiz', lang: 'en' }));
      const up = await harness.request('storage.upload', { path: `users/${uidA}7`, base64: PNG });
      assert.equal(up.ok, true, JSON.stringify(up));
      const s = (v) => ({ stringValue: v });
      await harness.set(
        `users/${uidA}`,
        {
          avatar: s(`users/${uidA}7`),
          categorias: { mapValue: { fields: { 0: s('Mis noticias'), 2: s('Música <3>') } } },
        },
        true,
      );
      const date = (iso) => new Date(iso);
      await harness.writeShortcut('links', {
        uid: uidA,
        slot: 0,
        label: 'Diario',
        url: 'https://news.example.com',
        date: date('2024-01-02T03:04:05.678Z'),
      });
      await harness.writeShortcut('folders', {
        uid: uidA,
        slot: 2,
        label: 'Discos',
        url: '/home/ana/Música',
        date: date('2024-02-02T00:00:00.000Z'),
      });
      await harness.writeShortcut('archivos', {
        uid: uidA,
        slot: 5,
        label: 'Lista',
        url: '/home/ana/lista.txt',
        date: date('2024-03-02T00:00:00.000Z'),
      });
    } finally {
      await harness.close();
    }
    const boardA = shortcutsOf(dataDir, uidA);

    await withApp({ dataDir, env: { HOME: home } }, async ({ driver }) => {
      await signIn(driver, 'a@example.com', PASSWORD);
      await waitFor(async () => (await drawnShortcuts(driver)) === 3, "A's three shortcuts", 15000);
      await openTransfer(driver);
      await startAction(driver, 'transferBackup');
      await atChooser(() => saveAs('board.json')).catch(async (err) => {
        err.message += ` (the dialog shows: ${await textIn(driver, 'transferModal')})`;
        throw err;
      });
      const saved = await resultOf(driver);
      assert.deepEqual(saved, { ok: true, lines: [`Backup saved to ${join(home, 'board.json')}: 3 shortcuts.`] });
      const backup = JSON.parse(readFileSync(join(home, 'board.json'), 'utf8'));
      assert.equal(backup.format, 'orvanti-board-backup');
      assert.equal(backup.version, 1);
      assert.deepEqual(backup.avatar, { data: PNG });
      assert.deepEqual(backup.shortcuts.map((x) => x.label).sort(), ['Diario', 'Discos', 'Lista']);

      // Files that are refused: damaged (cut off) and of a newer version.
      const text = readFileSync(join(home, 'board.json'), 'utf8');
      writeFileSync(join(home, 'cut.json'), text.slice(0, Math.floor(text.length / 2)));
      writeFileSync(join(home, 'newer.json'), JSON.stringify({ ...backup, version: 2 }));

      await startAction(driver, 'transferBack');
      await (await driver.findElement({ id: 'transferCloseBtn' })).click();
      await logOut(driver);
      await signIn(driver, 'b@example.com', PASSWORD);
      const userB = readDocument(dataDir, 'users', uidB).raw;

      await openTransfer(driver);
      for (const [file, message] of [
        ['cut.json', 'This backup is damaged (the JSON text is cut off or broken). Nothing was changed.'],
        [
          'newer.json',
          'This backup was made by a newer Orvanti (format version 2). Update Orvanti to restore it. Nothing was changed.',
        ],
      ]) {
        await startAction(driver, 'transferRestore');
        await atChooser(() => chooseInHome(file));
        assert.deepEqual(await resultOf(driver), { ok: false, lines: [message] });
        await startAction(driver, 'transferBack');
      }
      assert.deepEqual(shortcutsOf(dataDir, uidB), []);
      assert.deepEqual(readDocument(dataDir, 'users', uidB).raw, userB);

      // The backup itself: added into B's empty board.
      await startAction(driver, 'transferRestore');
      await atChooser(() => chooseInHome('board.json'));
      await waitFor(() => textIn(driver, 'transferRestorePreview'), 'the restore preview', 15000);
      assert.equal(await textIn(driver, 'restoreWrites'), 'Shortcuts written: 3');
      assert.equal(await textIn(driver, 'restoreDeletes'), 'Shortcuts deleted: 0');
      await startAction(driver, 'restoreStart');
      const restored = await resultOf(driver);
      assert.equal(restored.ok, true, restored.lines.join(' / '));
      await waitFor(async () => (await drawnShortcuts(driver)) === 3, "B's three shortcuts", 15000);
      assert.deepEqual(shortcutsOf(dataDir, uidB), boardA);
      const b = readDocument(dataDir, 'users', uidB).data;
      assert.deepEqual(
        [b.nombre, b.apellido, b.categorias['0'], b.categorias['2']],
        ['Bea', 'Gil', 'Mis noticias', 'Música <3>'],
      );
      assert.match(b.avatar, new RegExp(`^users/${uidB}\\d+$`));

      // Again: nothing left to add.
      await startAction(driver, 'transferBack');
      await startAction(driver, 'transferRestore');
      await atChooser(() => chooseInHome('board.json'));
      await waitFor(() => textIn(driver, 'restoreNothing'), 'nothing to restore', 15000);
      assert.equal(await textIn(driver, 'restoreWrites'), 'Shortcuts written: 0');
      assert.equal(await driver.executeScript("return document.getElementById('restoreStart').disabled"), true);
    });

    const check = await openHarness(dataDir);
    try {
      await check.signIn('b@example.com', PASSWORD);
      const avatar = readDocument(dataDir, 'users', uidB).data.avatar;
      const down = await check.request('storage.download', { path: avatar });
      assert.equal(down.value?.base64, PNG, 'the restored avatar differs');
    } finally {
      await check.close();
    }
  } finally {
    removeDir(root);
  }
});
