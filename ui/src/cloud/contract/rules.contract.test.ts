// The access rules through the facade: another account and a signed-out
// caller are refused with permission-denied, and a refused write changes
// nothing.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  collection,
  createUserWithEmailAndPassword,
  deleteDoc,
  doc,
  getAuth,
  getDoc,
  getFirestore,
  initializeApp,
  onSnapshot,
  orderBy,
  query,
  setDoc,
  signOut,
  Timestamp,
  where,
  type DocumentData,
  type DocumentReference,
  type Firestore,
  type Query,
} from '../facade';
import { failure, freshEmail, setupBackend, type ContractBackend } from './backend';

let backend: ContractBackend;
let ownerDb: Firestore;
let intruderDb: Firestore;
let strangerDb: Firestore;
let owner: string;
let intruder: string;
const tag = `r${Math.random().toString(36).slice(2, 8)}`;
const profile = {
  nombre: 'Ana',
  apellido: 'Ruiz',
  avatar: '',
  categorias: { '0': 'Trabajo' },
  settings: { current_template: '0', lang: 'es' },
};
let shortcutId: string;
let shortcut: DocumentData;

beforeAll(async () => {
  backend = await setupBackend();
  owner = (await createUserWithEmailAndPassword(getAuth(backend.app), freshEmail('owner'), 'owner password')).user.uid;
  ownerDb = getFirestore(backend.app);
  const intruderApp = await backend.secondApp('intruder');
  intruder = (await createUserWithEmailAndPassword(getAuth(intruderApp), freshEmail('intruder'), 'intruder password'))
    .user.uid;
  intruderDb = getFirestore(intruderApp);
  // Nobody signs in on the third client.
  strangerDb = getFirestore(await backend.secondApp('stranger'));

  shortcutId = `${tag}owned`;
  shortcut = {
    edit_date: Timestamp.fromMillis(1767100000000),
    icon: '',
    id_folder: 2,
    id_user: owner,
    label: 'Mine',
    url: '/home/ana',
  };
  await setDoc(doc(ownerDb, 'users', owner), profile);
  for (const kind of ['links', 'folders', 'archivos']) await setDoc(doc(ownerDb, kind, shortcutId), shortcut);
});

afterAll(async () => {
  await signOut(getAuth(backend.app)).catch(() => {});
  await backend?.close();
});

/** The error a subscription ends with (it must end with one, and deliver nothing). */
function listenError(target: Query | DocumentReference): Promise<string> {
  return new Promise((resolve, reject) => {
    const next = () => reject(new Error('the subscription delivered a result'));
    const error = (e: { code: string }) => resolve(e.code);
    if (target.type === 'document') onSnapshot(target as DocumentReference, next, error);
    else onSnapshot(target as Query, next, error);
  });
}

/** The ids of a query's first result. */
function firstResult(q: Query): Promise<string[]> {
  return new Promise((resolve, reject) => {
    const stop = onSnapshot(
      q,
      (snap) => {
        stop();
        resolve(snap.docs.map((d) => d.id));
      },
      reject,
    );
  });
}

describe('another account', () => {
  const refusals: { name: string; run: () => Promise<unknown> }[] = [
    { name: "reads the owner's user document", run: () => getDoc(doc(intruderDb, 'users', owner)) },
    {
      name: "replaces the owner's user document",
      run: () => setDoc(doc(intruderDb, 'users', owner), { nombre: 'Eve' }),
    },
    {
      name: "merges into the owner's user document",
      run: () => setDoc(doc(intruderDb, 'users', owner), { categorias: { '0': 'Eve' } }, { merge: true }),
    },
    { name: "deletes the owner's user document", run: () => deleteDoc(doc(intruderDb, 'users', owner)) },
    ...['links', 'folders', 'archivos'].flatMap((kind) => [
      { name: `reads the owner's ${kind} shortcut`, run: () => getDoc(doc(intruderDb, kind, shortcutId)) },
      // Whether a shortcut exists is not told to someone who may not read it.
      {
        name: `reads a ${kind} shortcut that does not exist`,
        run: () => getDoc(doc(intruderDb, kind, `${tag}nothing`)),
      },
      {
        name: `edits the owner's ${kind} shortcut`,
        run: () => setDoc(doc(intruderDb, kind, shortcutId), { label: 'Eve' }, { merge: true }),
      },
      {
        name: `takes the owner's ${kind} shortcut over`,
        run: () => setDoc(doc(intruderDb, kind, shortcutId), { ...shortcut, id_user: intruder, label: 'Eve' }),
      },
      { name: `deletes the owner's ${kind} shortcut`, run: () => deleteDoc(doc(intruderDb, kind, shortcutId)) },
      {
        name: `creates a ${kind} shortcut in the owner's name`,
        run: () => setDoc(doc(intruderDb, kind, `${tag}planted`), { ...shortcut, label: 'Eve' }),
      },
    ]),
    {
      name: 'changes a template',
      run: () => setDoc(doc(intruderDb, 'templates', '0'), { name_es: 'Eve' }, { merge: true }),
    },
    { name: 'replaces a template', run: () => setDoc(doc(intruderDb, 'templates', '90'), { type: 0 }) },
    {
      name: 'creates a template',
      run: () => setDoc(doc(intruderDb, 'templates', `${tag}`), { type: 0, name_es: 'Eve' }),
    },
    { name: 'deletes a template', run: () => deleteDoc(doc(intruderDb, 'templates', '1')) },
  ];

  it.each(refusals)('is refused when it $name', async ({ run }) => {
    expect((await failure(run())).code).toBe('permission-denied');
  });

  const deniedQueries: { name: string; q: () => Query }[] = [
    {
      name: "the owner's shortcuts",
      q: () => query(collection(intruderDb, 'links'), where('id_user', '==', owner), orderBy('edit_date', 'desc')),
    },
    { name: 'every shortcut', q: () => collection(intruderDb, 'folders') },
    {
      name: 'shortcuts by another field',
      q: () => query(collection(intruderDb, 'archivos'), where('label', '==', 'Mine')),
    },
    {
      name: 'shortcuts not its own',
      q: () => query(collection(intruderDb, 'links'), where('id_user', '!=', intruder)),
    },
  ];

  it.each(deniedQueries)('cannot list $name', async ({ q }) => {
    expect(await listenError(q())).toBe('permission-denied');
  });

  it('reads the templates and lists its own shortcuts', async () => {
    expect((await getDoc(doc(intruderDb, 'templates', '0'))).exists()).toBe(true);
    await setDoc(doc(intruderDb, 'links', `${tag}own`), { ...shortcut, id_user: intruder });
    const mine = query(collection(intruderDb, 'links'), where('id_user', '==', intruder), orderBy('edit_date', 'desc'));
    expect(await firstResult(mine)).toEqual([`${tag}own`]);
  });
});

describe('a signed-out caller', () => {
  const refusals: { name: string; run: () => Promise<unknown> }[] = [
    { name: 'reads a user document', run: () => getDoc(doc(strangerDb, 'users', owner)) },
    {
      name: 'writes a user document',
      run: () => setDoc(doc(strangerDb, 'users', owner), { nombre: 'Eve' }, { merge: true }),
    },
    { name: 'reads a template', run: () => getDoc(doc(strangerDb, 'templates', '0')) },
    { name: 'reads a shortcut', run: () => getDoc(doc(strangerDb, 'links', shortcutId)) },
    { name: 'deletes a shortcut', run: () => deleteDoc(doc(strangerDb, 'links', shortcutId)) },
    {
      name: 'creates a shortcut',
      run: () => setDoc(doc(strangerDb, 'links', `${tag}anon`), { ...shortcut, id_user: '' }),
    },
  ];

  it.each(refusals)('is refused when it $name', async ({ run }) => {
    expect((await failure(run())).code).toBe('permission-denied');
  });

  it('cannot list the templates or follow a user document', async () => {
    expect(await listenError(query(collection(strangerDb, 'templates'), where('type', '==', 0)))).toBe(
      'permission-denied',
    );
    expect(await listenError(doc(strangerDb, 'users', owner))).toBe('permission-denied');
  });
});

describe('refused writes', () => {
  it('changed nothing', async () => {
    expect((await getDoc(doc(ownerDb, 'users', owner))).data()).toEqual(profile);
    for (const kind of ['links', 'folders', 'archivos']) {
      const got = (await getDoc(doc(ownerDb, kind, shortcutId))).data()!;
      expect({ ...got, edit_date: (got.edit_date as Timestamp).toMillis() }).toEqual({
        ...shortcut,
        edit_date: 1767100000000,
      });
    }
    const template = (await getDoc(doc(ownerDb, 'templates', '0'))).data()!;
    expect(template.type).toBe(0);
    expect(template.name_es).not.toBe('Eve');
    expect((await getDoc(doc(ownerDb, 'templates', '1'))).exists()).toBe(true);
    expect((await getDoc(doc(ownerDb, 'templates', '90'))).data()?.type).toBe(3);
  });

  it.each(['links', 'folders', 'archivos'])("left no %s shortcut planted in the owner's name", async (kind) => {
    const owned = query(collection(ownerDb, kind), where('id_user', '==', owner), orderBy('edit_date', 'desc'));
    expect(await firstResult(owned)).toEqual([shortcutId]);
  });

  it('created no template', async () => {
    expect((await getDoc(doc(ownerDb, 'templates', tag))).exists()).toBe(false);
  });
});

describe('the same client', () => {
  it('is refused again after signing out', async () => {
    const auth = getAuth(initializeApp({ ...backend.config }));
    await signOut(auth);
    expect((await failure(getDoc(doc(ownerDb, 'users', owner)))).code).toBe('permission-denied');
  });
});
