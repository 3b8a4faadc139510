// Documents through the facade: value types, whole and merge writes,
// updates of existing documents only, deletions, write batches, generated ids and paths, and the template
// documents as seeded.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  collection,
  createUserWithEmailAndPassword,
  deleteDoc,
  doc,
  getAuth,
  getDoc,
  getFirestore,
  setDoc,
  signOut,
  Timestamp,
  updateDoc,
  writeBatch,
  type DocumentData,
  type Firestore,
} from '../facade';
import { fromRestFields, type RestFields } from '../backends/local/values';
import { failure, freshEmail, setupBackend, type ContractBackend } from './backend';
import { contractSeed } from './catalogue';

let backend: ContractBackend;
let db: Firestore;
let uid: string;

beforeAll(async () => {
  backend = await setupBackend();
  const cred = await createUserWithEmailAndPassword(getAuth(backend.app), freshEmail('docs'), 'docs password');
  uid = cred.user.uid;
  db = getFirestore(backend.app);
});

afterAll(async () => {
  await signOut(getAuth(backend.app)).catch(() => {});
  await backend?.close();
});

async function read(path: [string, string]): Promise<DocumentData | undefined> {
  return (await getDoc(doc(db, ...path))).data();
}

describe('values', () => {
  it('reads back every value type as written', async () => {
    const when = new Date(Date.UTC(2026, 11, 31, 5, 0, 0, 123));
    const data = {
      text: 'Click para editar',
      empty: '',
      unicode: 'año ✓',
      integer: 42,
      negative: -7,
      big: 2 ** 53 - 1,
      double: 1.5,
      yes: true,
      no: false,
      nothing: null,
      when,
      map: { '0': 'Trabajo', nested: { deep: [1, 'two', { three: 3 }] } },
      emptyMap: {},
      list: [0, 0.25, 'x', false, null, {}, { a: [1] }],
    };
    await setDoc(doc(db, 'users', uid), data);
    const got = await read(['users', uid]);
    expect(got).toBeDefined();
    const { when: gotWhen, ...rest } = got!;
    expect({ ...rest, when }).toEqual(data);
    expect(gotWhen).toBeInstanceOf(Timestamp);
    expect((gotWhen as Timestamp).toMillis()).toBe(when.getTime());
    expect((gotWhen as Timestamp).toDate().toISOString()).toBe('2026-12-31T05:00:00.123Z');
  });

  it('keeps a Timestamp written as such', async () => {
    const t = Timestamp.fromMillis(1767157200456);
    await setDoc(doc(db, 'users', uid), { t });
    const got = (await read(['users', uid]))!.t as Timestamp;
    expect(got.isEqual(t)).toBe(true);
  });

  it.each<[string, DocumentData]>([
    ['an array inside an array', { list: [1, [2]] }],
    ['an undefined field', { nombre: undefined }],
    ['an undefined value inside a map', { settings: { lang: undefined } }],
  ])('refuses %s', async (_name, data) => {
    const got = await failure(Promise.resolve().then(() => setDoc(doc(db, 'users', uid), data)));
    expect(got.code).toBe('invalid-argument');
  });

  it('refuses a document above the size limit and keeps the one stored', async () => {
    await setDoc(doc(db, 'users', uid), { nombre: 'Ana' });
    const got = await failure(
      Promise.resolve().then(() => setDoc(doc(db, 'users', uid), { nombre: 'x'.repeat(1100 * 1024) })),
    );
    expect(got.code).toBe('invalid-argument');
    expect(await read(['users', uid])).toEqual({ nombre: 'Ana' });
  });

  it('says when a document does not exist', async () => {
    await deleteDoc(doc(db, 'users', uid));
    const snap = await getDoc(doc(db, 'users', uid));
    expect(snap.exists()).toBe(false);
    expect(snap.data()).toBeUndefined();
    expect(snap.id).toBe(uid);
  });
});

describe('writes', () => {
  const profile = {
    nombre: 'Ana',
    apellido: 'Ruiz',
    avatar: '',
    categorias: { '0': 'Click para editar', '1': 'Click para editar' },
    settings: { current_template: '0', lang: 'es', inner: { k: 1 } },
    list: [1, 2, 3],
  };

  it('replaces the whole document without merge', async () => {
    await setDoc(doc(db, 'users', uid), profile);
    await setDoc(doc(db, 'users', uid), { nombre: 'Eva' });
    expect(await read(['users', uid])).toEqual({ nombre: 'Eva' });
  });

  const merges: { name: string; merge: DocumentData; expected: DocumentData }[] = [
    {
      name: 'one category name: the other keys of the map stay',
      merge: { categorias: { '1': 'Música' } },
      expected: { ...profile, categorias: { '0': 'Click para editar', '1': 'Música' } },
    },
    {
      name: 'a new key inside a map',
      merge: { categorias: { '11': 'Viajes' } },
      expected: { ...profile, categorias: { ...profile.categorias, '11': 'Viajes' } },
    },
    {
      name: 'one setting: the other setting and a nested map stay',
      merge: { settings: { lang: 'en' } },
      expected: { ...profile, settings: { current_template: '0', lang: 'en', inner: { k: 1 } } },
    },
    {
      name: 'a key of a map inside a map',
      merge: { settings: { inner: { j: 2 } } },
      expected: { ...profile, settings: { ...profile.settings, inner: { k: 1, j: 2 } } },
    },
    {
      name: 'top-level fields: the others stay',
      merge: { nombre: 'Eva', avatar: 'users/x7' },
      expected: { ...profile, nombre: 'Eva', avatar: 'users/x7' },
    },
    {
      name: 'an array is replaced whole',
      merge: { list: [9] },
      expected: { ...profile, list: [9] },
    },
    {
      name: 'a map replaced by a plain value',
      merge: { settings: 'none' },
      expected: { ...profile, settings: 'none' },
    },
    {
      name: 'a plain value replaced by a map',
      merge: { avatar: { path: 'users/x1' } },
      expected: { ...profile, avatar: { path: 'users/x1' } },
    },
    {
      name: 'an empty map: the field becomes an empty map',
      merge: { categorias: {} },
      expected: { ...profile, categorias: {} },
    },
  ];

  it.each(merges)('merges $name', async ({ merge, expected }) => {
    await setDoc(doc(db, 'users', uid), profile);
    await setDoc(doc(db, 'users', uid), merge, { merge: true });
    expect(await read(['users', uid])).toEqual(expected);
  });

  it('creates a missing document with just the merged fields', async () => {
    await deleteDoc(doc(db, 'users', uid));
    await setDoc(doc(db, 'users', uid), { settings: { lang: 'en' } }, { merge: true });
    expect(await read(['users', uid])).toEqual({ settings: { lang: 'en' } });
  });

  // An update never creates: a document deleted meanwhile stays deleted. The
  // shortcut rules read the stored owner, so there the store refuses the
  // update outright; the own user document passes the rules and is not found.
  it('updates the given fields of an existing document only, and never brings back a deleted one', async () => {
    const ref = doc(collection(db, 'folders'));
    const shortcut = {
      edit_date: Timestamp.fromMillis(1000),
      icon: '',
      id_folder: 4,
      id_user: uid,
      label: 'a',
      url: '/a',
    };
    await setDoc(ref, shortcut);
    const change = { edit_date: Timestamp.fromMillis(2000), label: 'b', url: '/b' };
    await updateDoc(ref, change);
    expect(await read(['folders', ref.id])).toEqual({ ...shortcut, ...change });

    await deleteDoc(ref);
    expect((await failure(updateDoc(ref, change))).code).toBe('permission-denied');
    await setDoc(doc(db, 'users', uid), { nombre: 'Ana', settings: { lang: 'es' } });
    await updateDoc(doc(db, 'users', uid), { settings: { current_template: '1' } });
    expect(await read(['users', uid])).toEqual({ nombre: 'Ana', settings: { current_template: '1' } });
    await deleteDoc(doc(db, 'users', uid));
    expect((await failure(updateDoc(doc(db, 'users', uid), { nombre: 'Eva' }))).code).toBe('not-found');
    expect((await getDoc(doc(db, 'users', uid))).exists()).toBe(false);
  });

  it('deletes a document, and a missing one without complaint', async () => {
    await setDoc(doc(db, 'users', uid), profile);
    await deleteDoc(doc(db, 'users', uid));
    expect((await getDoc(doc(db, 'users', uid))).exists()).toBe(false);
    await expect(deleteDoc(doc(db, 'users', uid))).resolves.toBeUndefined();
  });
});

describe('write batches', () => {
  const shortcut = (label: string) => ({
    edit_date: Timestamp.fromMillis(1_700_000_000_000),
    icon: '',
    id_folder: 0,
    id_user: uid,
    label,
    url: 'https://a.example',
  });

  it('commits every write of a batch together, and none when one is refused', async () => {
    const kept = doc(collection(db, 'links'));
    await setDoc(kept, shortcut('kept'));
    const fresh = doc(collection(db, 'links'));
    await writeBatch(db)
      .set(fresh, shortcut('fresh'))
      .delete(kept)
      .set(doc(db, 'users', uid), { nombre: 'Batch' }, { merge: true })
      .commit();
    expect(await read(['links', fresh.id])).toEqual(shortcut('fresh'));
    // A missing shortcut is not readable even by its owner: the rules read its id_user.
    expect((await failure(getDoc(kept))).code).toBe('permission-denied');
    expect((await read(['users', uid]))?.nombre).toBe('Batch');

    // A shortcut of another owner is refused by the rules: nothing of the batch is written.
    const never = doc(collection(db, 'links'));
    const refused = writeBatch(db)
      .set(never, shortcut('never'))
      .set(doc(collection(db, 'links')), { ...shortcut('stranger'), id_user: 'someone-else' });
    expect((await failure(refused.commit())).code).toBe('permission-denied');
    expect((await failure(getDoc(never))).code).toBe('permission-denied');
  });
});

describe('references', () => {
  it('gives a new document of a collection a fresh 20-character id', async () => {
    const ids = new Set<string>();
    for (let i = 0; i < 50; i++) ids.add(doc(collection(db, 'links')).id);
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9]{20}$/);

    const fresh = doc(collection(db, 'links'));
    const shortcut = {
      edit_date: new Date(),
      icon: '',
      id_folder: 3,
      id_user: uid,
      label: 'Docs',
      url: 'https://example.com',
    };
    await setDoc(fresh, shortcut);
    const again = await getDoc(doc(db, 'links', fresh.id));
    expect(again.exists()).toBe(true);
    expect(again.data()).toMatchObject({ id_folder: 3, id_user: uid, label: 'Docs', icon: '' });
    await deleteDoc(fresh);
  });

  it.each<[string, () => unknown]>([
    ['an empty id', () => doc(db, 'users', '')],
    ['a collection path for a document', () => doc(db, 'users')],
    ['a document path for a collection', () => collection(db, 'users/x')],
    ['an empty collection name', () => collection(db, '')],
  ])('refuses a reference with %s', (_name, make) => {
    let code = '';
    try {
      make();
    } catch (e) {
      code = (e as { code?: string }).code ?? 'no code';
    }
    expect(code).toBe('invalid-argument');
  });

  it('ignores slashes around the collection name', async () => {
    await setDoc(doc(db, '/users/', uid), { nombre: 'Ana' });
    expect(doc(db, '/users/', uid).path).toBe(`users/${uid}`);
    expect(doc(db, `users/${uid}`).id).toBe(uid);
    expect(await read(['users', uid])).toEqual({ nombre: 'Ana' });
  });
});

describe('templates as seeded', () => {
  it('holds an active template with its twelve slots', async () => {
    const snap = await getDoc(doc(db, 'templates', '0'));
    expect(snap.exists()).toBe(true);
    const t = snap.data()!;
    expect(t).toMatchObject({ type: 0, img_es: '', img_en: '' });
    expect(typeof t.name_es).toBe('string');
    expect(typeof t.name_en).toBe('string');
    const folders = t.folders as { id: number; img: string; label_es: string; label_en: string }[];
    expect(folders).toHaveLength(12);
    expect(new Set(folders.map((f) => f.id))).toEqual(new Set([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]));
    for (const f of folders) {
      expect(typeof f.img).toBe('string');
      expect(typeof f.label_es).toBe('string');
      expect(typeof f.label_en).toBe('string');
    }
  });

  it('holds a premium template with its preview paths', async () => {
    const t = (await getDoc(doc(db, 'templates', '90'))).data();
    expect(t).toMatchObject({ type: 3, img_es: 'templates/90/preview_es.jpg', img_en: 'templates/90/preview_en.jpg' });
    expect(t!.folders).toHaveLength(12);
  });

  it('holds every document the artwork generator made of the catalogue, as it made it', async () => {
    const { documents } = contractSeed();
    expect(documents.length).toBeGreaterThan(7);
    for (const d of documents) {
      const snap = await getDoc(doc(db, 'templates', d.id));
      expect(snap.data(), `template ${d.id}`).toEqual(fromRestFields(d.fields as RestFields));
    }
  });

  it('reports a template id without a document as not found', async () => {
    expect((await getDoc(doc(db, 'templates', '9999'))).exists()).toBe(false);
  });
});
