// The board copy between two backends: the source is always the local
// backend (its own harness and data directory, as on the machine the board
// is moved from), the destination is the backend of this run (a second local
// backend, or the Firebase SDK on the emulators). Both are loaded at once and
// talked to through their own modules, as the page does during a move.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { CloudBackend, FirebaseApp, QuerySnapshot } from '../facade';
import { copyBoard, CopyError, SHORTCUT_KINDS, type CloudSide, type CopyProgress } from '../move/copyBoard';
import { fetchBytes, freshEmail, setupBackend, startLocalBackend, type ContractBackend } from './backend';

// The emulator run may go without the Storage emulator; the picture then stays out.
const haveStorage =
  (process.env.ORVANTI_CONTRACT_BACKEND ?? 'local') === 'local' || !!process.env.ORVANTI_EMULATOR_STORAGE;

let sourceBackend: ContractBackend;
let destinationBackend: ContractBackend;
let source: CloudSide;
let api: CloudBackend;
const bytes = async (url: string) => new Uint8Array(await fetchBytes(url));

/** A 1×1 PNG, as an avatar upload stores it. */
const AVATAR = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

async function signedUp(side: { api: CloudBackend; app: FirebaseApp }, tag: string): Promise<string> {
  return (await side.api.createUserWithEmailAndPassword(side.api.getAuth(side.app), freshEmail(tag), 'copy password 1'))
    .user.uid;
}

/** What a destination holds for `uid`: the user document and every shortcut by kind and id. */
async function board(side: CloudSide, uid: string) {
  const { api: a, app } = side;
  const db = a.getFirestore(app);
  const user = (await a.getDoc(a.doc(db, 'users', uid))).data();
  const shortcuts: Record<string, Record<string, unknown>> = {};
  for (const kind of SHORTCUT_KINDS) {
    const docs = await new Promise<{ id: string; data: Record<string, unknown> }[]>((resolve, reject) => {
      const stop = a.onSnapshot(
        a.query(a.collection(db, kind), a.where('id_user', '==', uid)),
        { includeMetadataChanges: true },
        (snap: QuerySnapshot) => {
          if (snap.metadata.fromCache) return;
          resolve(snap.docs.map((d) => ({ id: d.id, data: d.data() })));
          setTimeout(() => stop(), 0);
        },
        reject,
      );
    });
    for (const d of docs) {
      const e = d.data.edit_date as { toMillis(): number };
      shortcuts[`${kind}/${d.id}`] = { ...d.data, edit_date: e.toMillis() };
    }
  }
  return { user, shortcuts };
}

/**
 * A board on this machine, of a new account that is then the one signed in
 * on the source: renamed rows, other settings, shortcuts of the three kinds
 * in `rows`, an avatar.
 */
async function makeBoard(tag: string, rows: number[]) {
  const fromUid = await signedUp(source, tag);
  const { api: s, app } = source;
  const db = s.getFirestore(app);
  let avatar = '';
  if (haveStorage) {
    avatar = (await s.uploadString(s.ref(s.getStorage(app), `users/${fromUid}7`), AVATAR.toString('base64'), 'base64'))
      .metadata.fullPath;
  }
  const categorias = Object.fromEntries(
    Array.from({ length: 12 }, (_, i) => [String(i), i % 3 ? `Fila ${i}` : 'Click para editar']),
  );
  await s.setDoc(s.doc(db, 'users', fromUid), {
    nombre: 'Lucía',
    apellido: 'Ortega Ruiz',
    avatar,
    categorias,
    settings: { current_template: '2', lang: 'es' },
  });
  const ids: string[] = [];
  for (const [i, kind] of SHORTCUT_KINDS.entries()) {
    for (const [j, row] of rows.entries()) {
      const ref = s.doc(s.collection(db, kind));
      ids.push(`${kind}/${ref.id}`);
      await s.setDoc(ref, {
        edit_date: s.Timestamp.fromMillis(1767225600123 + i * 1000 + j),
        icon: '',
        id_folder: row,
        id_user: fromUid,
        label: `${kind} ${j} ✓`,
        url: kind === 'links' ? `https://example.com/${j}?q=a b` : `/home/lucía/${kind}/${j}`,
      });
    }
  }
  return { fromUid, ids, before: await board(source, fromUid) };
}

describe('copyBoard', () => {
  beforeAll(async () => {
    sourceBackend = await startLocalBackend('copy-source');
    const local = await import('../backends/local/index');
    source = { api: local as unknown as CloudBackend, app: sourceBackend.app };
    destinationBackend = await setupBackend();
    api =
      destinationBackend.name === 'local'
        ? (local as unknown as CloudBackend)
        : ((await import('../backends/firebase/index')) as unknown as CloudBackend);
  });

  afterAll(async () => {
    await destinationBackend?.close();
    await sourceBackend?.close();
  });

  it('copies the user document, every shortcut with its id and fields, and the avatar, then checks them', async () => {
    const { fromUid, ids, before } = await makeBoard('copy-from', [0, 3, 3, 7, 11]);
    const destination = { api, app: destinationBackend.app };
    const toUid = await signedUp(destination, 'copy-to');
    const progress: CopyProgress[] = [];

    const result = await copyBoard(source, destination, { onProgress: (p) => progress.push(p) });

    const total = 1 + ids.length + (haveStorage ? 1 : 0);
    expect(result).toEqual({ documents: 1 + ids.length, shortcuts: ids.length, avatar: haveStorage });
    // Every document counted once in each phase, in order.
    expect(progress.filter((p) => p.phase === 'copy').map((p) => p.done)).toEqual([...Array(total + 1).keys()]);
    expect(progress.filter((p) => p.phase === 'check').map((p) => p.done)).toEqual([...Array(total + 1).keys()]);

    const after = await board(destination, toUid);
    const expectedAvatar = haveStorage ? `users/${toUid}7` : '';
    expect(after.user).toEqual({ ...before.user, avatar: expectedAvatar });
    expect(Object.keys(after.shortcuts).sort()).toEqual([...ids].sort());
    for (const id of ids) expect(after.shortcuts[id]).toEqual({ ...before.shortcuts[id], id_user: toUid });
    if (haveStorage) {
      const url = await api.getDownloadURL(api.ref(api.getStorage(destination.app), expectedAvatar));
      expect(Buffer.from(await bytes(url)).equals(AVATAR)).toBe(true);
    }

    // Again: the same documents, nothing added.
    await copyBoard(source, destination);
    expect(await board(destination, toUid)).toEqual(after);
    // The source is as it was.
    expect(await board(source, fromUid)).toEqual(before);
  });

  it('a write the destination refuses stops the copy, says how far it got and leaves the source alone', async () => {
    const { fromUid, ids, before } = await makeBoard('copy-from-2', [1, 2]);
    // Another account of the destination already owns one of the ids: its
    // rules refuse that write.
    const other = await destinationBackend.secondApp('copy-other');
    const otherUid = await signedUp({ api, app: other }, 'copy-other');
    // The first file shortcut in the copy's order (by id), after two links and two folders.
    const taken = ids.filter((i) => i.startsWith('archivos/')).sort()[0];
    const [kind, id] = taken.split('/');
    const odb = api.getFirestore(other);
    await api.setDoc(api.doc(odb, kind, id), {
      edit_date: api.Timestamp.fromMillis(1),
      icon: '',
      id_folder: 0,
      id_user: otherUid,
      label: 'theirs',
      url: 'https://x',
    });
    await api.signOut(api.getAuth(other));

    const destination = { api, app: destinationBackend.app };
    await api.signOut(api.getAuth(destination.app));
    const toUid = await signedUp(destination, 'copy-refused');
    const progress: CopyProgress[] = [];
    const error = await copyBoard(source, destination, { onProgress: (p) => progress.push(p) }).then(
      () => null,
      (e: unknown) => e,
    );

    expect(error).toBeInstanceOf(CopyError);
    const e = error as CopyError;
    expect(e.phase).toBe('copy');
    // The avatar and the four shortcuts before the taken one were written.
    const writtenBefore = (haveStorage ? 1 : 0) + 4;
    expect([e.done, e.total]).toEqual([writtenBefore, 1 + ids.length + (haveStorage ? 1 : 0)]);
    expect(e.message).toContain(`${writtenBefore} of ${e.total}`);
    expect((e.cause as { code?: string }).code).toBe('permission-denied');
    expect(progress.at(-1)).toEqual({ phase: 'copy', done: writtenBefore, total: e.total });
    // Nothing of the source changed, and the destination's user document was never written.
    expect(await board(source, fromUid)).toEqual(before);
    expect((await board(destination, toUid)).user).toBeUndefined();
  });
});
