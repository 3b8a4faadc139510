// A board backed up and restored through the dashboard's own transfer code on
// each backend: a board of the three kinds with renamed rows and an avatar,
// backed up on one account and restored into a fresh one, compares equal;
// restoring it again plans and writes nothing; a restore cut off half-way and
// run again ends the same.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import {
  collection,
  createUserWithEmailAndPassword,
  doc,
  getAuth,
  getDoc,
  getFirestore,
  getStorage,
  onSnapshot,
  query,
  signOut,
  where,
  type FirebaseApp,
  type Firestore,
  type Query,
  type QuerySnapshot,
} from '../facade';
import type { KindName, Shortcut, UserDocument } from '../../pages/protected/model';
import * as writes from '../../pages/protected/live/writes';
import { applyRestore, readAvatar } from '../../pages/protected/transfer/applyTransfer';
import { backupText, makeBackup, readBackup, type Backup } from '../../pages/protected/transfer/backup';
import { boardContent, currentBoard } from '../../pages/protected/transfer/boardContent';
import { boardShortcuts, KINDS } from '../../pages/protected/transfer/boardShortcuts';
import {
  planIsEmpty,
  planRestore,
  restoredId,
  type CurrentBoard,
  type RestoreMode,
} from '../../pages/protected/transfer/restorePlan';
import { freshEmail, setupBackend, type ContractBackend } from './backend';

// The dashboard's storage is the one of the deployment's app; here it is the
// storage of the backend's app, whatever its configuration.
const client = vi.hoisted(() => ({ app: null as FirebaseApp | null }));
vi.mock('../client', () => ({ cloudStorage: () => getStorage(client.app!) }));

// A 1 x 1 PNG.
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

let backend: ContractBackend;
let db: Firestore;

beforeAll(async () => {
  backend = await setupBackend();
  client.app = backend.app;
  db = getFirestore(backend.app);
});

afterAll(async () => {
  await signOut(getAuth(backend.app)).catch(() => {});
  await backend?.close();
});

/** Signs up a fresh account with the starting user document the program writes; answers its uid. */
async function freshAccount(tag: string): Promise<string> {
  const cred = await createUserWithEmailAndPassword(getAuth(backend.app), freshEmail(tag), 'restore password');
  await writes.writeStartingUserDocument(db, cred.user.uid, 'en');
  return cred.user.uid;
}

/**
 * The documents of `q` as the server has them: the first snapshot not only
 * from the client's cache (the change of that alone is raised only when
 * metadata changes are asked for).
 */
function serverDocs(q: Query): Promise<QuerySnapshot['docs']> {
  return new Promise((resolve, reject) => {
    const stop = onSnapshot(
      q,
      { includeMetadataChanges: true },
      (snap: QuerySnapshot) => {
        if ((snap as { metadata?: { fromCache?: boolean } }).metadata?.fromCache === true) return;
        stop();
        resolve(snap.docs);
      },
      reject,
    );
  });
}

/** The board of `uid` as the dashboard reads it, the avatar picture included. */
async function readBoard(uid: string): Promise<CurrentBoard> {
  const lists = {} as Record<KindName, Shortcut[]>;
  for (const kind of KINDS) {
    const docs = await serverDocs(query(collection(db, kind), where('id_user', '==', uid)));
    lists[kind] = docs.map((d) => ({ ...d.data(), uid: d.id }));
  }
  const user = (await getDoc(doc(db, 'users', uid))).data() as UserDocument;
  const avatar = typeof user.avatar === 'string' ? user.avatar : '';
  const board = currentBoard(uid, user, boardShortcuts(lists), await readAvatar(avatar));
  if (board === null) throw new Error(`no user document for ${uid}`);
  return board;
}

/** The board without what belongs to its account: ids mapped back, shortcuts in one order. */
function comparable(board: CurrentBoard, idOf: (id: string) => string = (id) => id) {
  return {
    names: board.names,
    settings: board.settings,
    categorias: board.categorias,
    avatarData: board.avatarData,
    hasAvatar: board.avatar !== '',
    shortcuts: board.shortcuts
      .map((s) => ({ ...s, id: idOf(s.id) }))
      .sort((a, b) => `${a.kind}/${a.id}`.localeCompare(`${b.kind}/${b.id}`)),
  };
}

async function restore(backup: Backup, uid: string, mode: RestoreMode) {
  const plan = planRestore(backup, await readBoard(uid), mode);
  const outcome = await applyRestore(db, uid, backup, plan, () => {});
  expect(outcome.error).toBeNull();
  return plan;
}

describe('backup and restore', () => {
  let uidA: string;
  let original: CurrentBoard;
  let backup: Backup;

  beforeAll(async () => {
    // Account A: renamed rows, named, Spanish, an avatar and shortcuts of the three kinds.
    uidA = await freshAccount('backup-a');
    const avatar = await writes.uploadAvatar(uidA, 7, PNG);
    await writes.mergeUserFields(db, uidA, {
      nombre: 'Ana',
      apellido: 'Ruiz',
      avatar,
      categorias: { '0': 'Noticias', '2': 'Año ✓ «trabajo»' },
      settings: { current_template: '3', lang: 'es' },
    });
    const day = Date.UTC(2023, 10, 14, 22, 16, 40, 123);
    const put = (kind: KindName, slot: number, label: string, url: string, age: number) => ({
      put: kind,
      id: null,
      shortcut: { slot, label, url, editDate: day - age * 1000, addDate: day - age * 2000 },
    });
    await writes.commitShortcuts(db, uidA, [
      put('links', 0, 'Diario', 'https://news.example.com/', 1),
      put('links', 0, 'Radio', 'https://radio.example.com/live?x=1&y=2', 2),
      put('links', 2, 'Tareas & notas', 'http://tasks.example.org:8080/a b', 3),
      put('folders', 1, 'Fotos', '/home/ana/Fotos/', 4),
      put('archivos', 2, 'Informe', '/home/ana/Documentos/informe año.pdf', 5),
    ]);
    original = await readBoard(uidA);
    expect(original.shortcuts).toHaveLength(5);
    expect(original.avatarData).toBe(PNG);
    // The backup goes through its file's text, as it does on disk.
    const read = readBackup(backupText(makeBackup(boardContent(original), Date.now())));
    if (!read.ok) throw new Error(`the backup was refused: ${read.reason}`);
    backup = read.backup;
  });

  it('restored into a fresh account compares equal, and restoring again changes nothing', async () => {
    const uidB = await freshAccount('backup-b');
    const plan = await restore(backup, uidB, 'replace');
    expect(plan.writes).toHaveLength(5);
    expect(plan.deletes).toHaveLength(0);

    const restored = await readBoard(uidB);
    const fromA = new Map(original.shortcuts.map((s) => [restoredId(s.id, uidA, uidB), s.id]));
    expect(comparable(restored, (id) => fromA.get(id) ?? id)).toEqual(comparable(original));
    // The picture is the account's own copy, not the other account's object.
    expect(restored.avatar).not.toBe(original.avatar);

    for (const mode of ['add', 'replace'] as const) {
      const again = await restore(backup, uidB, mode);
      expect(planIsEmpty(again), `${mode} again: ${JSON.stringify(again)}`).toBe(true);
      expect(again.unchanged).toBe(5);
    }
    expect(comparable(await readBoard(uidB))).toEqual(comparable(restored));
  });

  it('a restore cut off after its first shortcuts, run again, ends as a whole one', async () => {
    const uidC = await freshAccount('backup-c');
    const plan = planRestore(backup, await readBoard(uidC), 'replace');
    // Cut off: two shortcuts written, nothing else.
    const cut = { ...plan, writes: plan.writes.slice(0, 2), deletes: [], userFields: {}, uploadAvatar: false };
    expect((await applyRestore(db, uidC, backup, cut, () => {})).error).toBeNull();
    const rerun = await restore(backup, uidC, 'replace');
    expect(rerun.writes).toHaveLength(3);
    expect(rerun.unchanged).toBe(2);

    const fromA = new Map(original.shortcuts.map((s) => [restoredId(s.id, uidA, uidC), s.id]));
    expect(comparable(await readBoard(uidC), (id) => fromA.get(id) ?? id)).toEqual(comparable(original));
  });

  it('added to a board of its own keeps that board and adds only what is missing', async () => {
    const uidD = await freshAccount('backup-d');
    await writes.mergeUserFields(db, uidD, { nombre: 'Bea', categorias: { '0': 'Mías' } });
    await writes.commitShortcuts(db, uidD, [
      // The same address as one of the backup's, in the same row: not added twice.
      {
        put: 'links',
        id: null,
        shortcut: { slot: 0, label: 'Mi diario', url: 'https://NEWS.example.com', editDate: 1e12, addDate: 1e12 },
      },
    ]);
    const plan = await restore(backup, uidD, 'add');
    expect(plan.writes).toHaveLength(4);
    const board = await readBoard(uidD);
    expect(board.shortcuts).toHaveLength(5);
    expect(board.names).toEqual({ nombre: 'Bea', apellido: 'Ruiz' });
    expect(board.categorias['0']).toBe('Mías');
    expect(board.categorias['2']).toBe('Año ✓ «trabajo»');
    expect(board.settings.lang).toBe('en');
    expect(board.avatarData).toBe(PNG);
    expect(planIsEmpty(planRestore(backup, board, 'add'))).toBe(true);
  });
});
