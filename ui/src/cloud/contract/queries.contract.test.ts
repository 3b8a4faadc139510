// Queries and live subscriptions through the facade: every read the board
// makes, in its exact order with ties and mixed value types, and the live
// deliveries (whole result at once, own writes before they settle, another
// client's writes, cancellation).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  collection,
  createUserWithEmailAndPassword,
  deleteDoc,
  doc,
  getAuth,
  getFirestore,
  onSnapshot,
  orderBy,
  query,
  setDoc,
  signInWithEmailAndPassword,
  signOut,
  Timestamp,
  where,
  type DocumentData,
  type DocumentSnapshot,
  type Firestore,
  type FirebaseApp,
  type Query,
  type QuerySnapshot,
} from '../facade';
import { freshEmail, setupBackend, until, type ContractBackend } from './backend';

let backend: ContractBackend;
let db: Firestore;
let uid: string;
let other: FirebaseApp;
let otherUid: string;
const email = freshEmail('queries');
const password = 'queries password';
// Document ids of this run share a prefix, so runs against the same emulators do not meet.
const tag = `q${Math.random().toString(36).slice(2, 8)}`;

beforeAll(async () => {
  backend = await setupBackend();
  uid = (await createUserWithEmailAndPassword(getAuth(backend.app), email, password)).user.uid;
  db = getFirestore(backend.app);
  other = await backend.secondApp('other');
  otherUid = (await createUserWithEmailAndPassword(getAuth(other), freshEmail('neighbour'), password)).user.uid;
});

afterAll(async () => {
  for (const app of [backend?.app, other]) if (app) await signOut(getAuth(app)).catch(() => {});
  await backend?.close();
});

function shortcut(owner: string, editDate: unknown, label: string): DocumentData {
  const data: DocumentData = { icon: '', id_folder: 0, id_user: owner, label, url: `https://example.com/${label}` };
  if (editDate !== undefined) data.edit_date = editDate;
  return data;
}

function shortcutsOf(owner: string, kind = 'links'): Query {
  return query(collection(db, kind), where('id_user', '==', owner), orderBy('edit_date', 'desc'));
}

/** The first snapshot of a query, then the subscription is cancelled. */
function firstResult(q: Query): Promise<string[]> {
  return new Promise((resolve, reject) => {
    const stop = onSnapshot(
      q,
      (snap: QuerySnapshot) => {
        stop();
        resolve(snap.docs.map((d) => d.id));
      },
      reject,
    );
  });
}

/** Records every snapshot of a query as its list of ids. */
function recordQuery(q: Query): { seen: string[][]; stop: () => void } {
  const seen: string[][] = [];
  const stop = onSnapshot(q, (snap: QuerySnapshot) => seen.push(snap.docs.map((d) => d.id)));
  return { seen, stop };
}

describe("a user's shortcuts", () => {
  const t1 = Timestamp.fromMillis(1767100000000);
  const t2 = Timestamp.fromMillis(1767100000500);
  const t3 = Timestamp.fromMillis(1767100001000);
  // id suffix -> edit_date. Three ties at t2 whose ids differ in letter case
  // ("B" sorts before "a"); values of other types order by type: strings
  // above timestamps, timestamps above numbers, numbers above booleans and
  // null. A document without the field is left out.
  const mine: [string, unknown][] = [
    ['t1', t1],
    ['a', t2],
    ['t3', t3],
    ['B', t2],
    ['c', t2],
    ['int', 5],
    ['dbl', 5.5],
    ['str', 'later'],
    ['bool', true],
    ['null', null],
    ['none', undefined],
  ];
  const expected = ['str', 't3', 'c', 'a', 'B', 't1', 'dbl', 'int', 'bool', 'null'].map((s) => `${tag}${s}`);

  beforeAll(async () => {
    for (const kind of ['links', 'folders', 'archivos']) {
      for (const [suffix, when] of mine) await setDoc(doc(db, kind, `${tag}${suffix}`), shortcut(uid, when, suffix));
    }
    // The neighbour's shortcuts, newest of all, never show in this user's lists.
    const otherDb = getFirestore(other);
    await setDoc(doc(otherDb, 'links', `${tag}zz`), shortcut(otherUid, Timestamp.fromMillis(1767200000000), 'theirs'));
    await setDoc(doc(otherDb, 'folders', `${tag}zz`), shortcut(otherUid, t2, 'theirs'));
  });

  it.each(['links', 'folders', 'archivos'])(
    '%s: newest first, ties by id descending, by type order, without the field left out',
    async (kind) => {
      expect(await firstResult(shortcutsOf(uid, kind))).toEqual(expected);
    },
  );
});

describe('templates', () => {
  it('active ones by document id compared as text', async () => {
    const active = ['0', '1', '12', '17', '18', '2', '28'];
    expect(await firstResult(query(collection(db, 'templates'), where('type', '==', 0)))).toEqual(active);
  });

  // The contract catalogue's premium list: types 1, 1, 1, 2, 2, 3, 3.
  const premium = ['101', '102', '110', '1000', '103', '105', '90'];

  it('premium ones by type, ties by document id as text', async () => {
    expect(await firstResult(query(collection(db, 'templates'), where('type', '!=', 0)))).toEqual(premium);
  });

  it('premium ones the same with the type order given', async () => {
    expect(await firstResult(query(collection(db, 'templates'), where('type', '!=', 0), orderBy('type')))).toEqual(
      premium,
    );
  });

  it('premium ones by type descending, ties by id descending', async () => {
    const q = query(collection(db, 'templates'), where('type', '!=', 0), orderBy('type', 'desc'));
    expect(await firstResult(q)).toEqual(['90', '105', '103', '1000', '110', '102', '101']);
  });
});

describe('live queries', () => {
  it('deliver the whole result at once, then after every change that alters it', async () => {
    const kind = 'archivos';
    const owner = `${tag}L`;
    // A second account's list, so this case starts from nothing.
    const auth = getAuth(backend.app);
    await signOut(auth);
    const lister = (await createUserWithEmailAndPassword(auth, freshEmail('lister'), password)).user.uid;
    try {
      const first = doc(db, kind, `${owner}1`);
      const second = doc(db, kind, `${owner}2`);
      await setDoc(first, shortcut(lister, t(10), 'one'));
      await setDoc(second, shortcut(lister, t(20), 'two'));

      const { seen, stop } = recordQuery(shortcutsOf(lister, kind));
      await until(() => seen.length === 1, 'the first snapshot');
      expect(seen).toEqual([[second.id, first.id]]);

      // An edit that moves the first one to the top.
      await setDoc(first, { edit_date: t(30), label: 'one again' }, { merge: true });
      // A write that does not touch the result.
      await setDoc(doc(db, 'users', lister), { nombre: 'x' });
      const third = doc(db, kind, `${owner}3`);
      await setDoc(third, shortcut(lister, t(5), 'three'));
      await deleteDoc(second);
      await until(() => seen.length >= 4, 'the snapshots of three changes');
      expect(seen).toEqual([
        [second.id, first.id],
        [first.id, second.id],
        [first.id, second.id, third.id],
        [first.id, third.id],
      ]);
      stop();
    } finally {
      await signOut(auth);
      await signInWithEmailAndPassword(auth, email, password);
    }
  });

  it("reach a listener with the app's own write before the write settles", async () => {
    const docSeen: (string | undefined)[] = [];
    const stopDoc = onSnapshot(doc(db, 'users', uid), (snap: DocumentSnapshot) =>
      docSeen.push(snap.data()?.nombre as string | undefined),
    );
    const { seen, stop } = recordQuery(shortcutsOf(uid, 'links'));
    await until(() => docSeen.length === 1 && seen.length === 1, 'the first snapshots');

    const fresh = doc(collection(db, 'links'));
    let listSeenAtSettle = -1;
    await setDoc(fresh, shortcut(uid, Timestamp.fromMillis(1767300000000), 'own')).then(() => {
      listSeenAtSettle = seen.length;
    });
    expect(listSeenAtSettle).toBe(2);
    expect(seen[0]).not.toContain(fresh.id);
    expect(seen[1]).toContain(fresh.id);

    let docSeenAtSettle = -1;
    await setDoc(doc(db, 'users', uid), { nombre: 'Own write' }, { merge: true }).then(() => {
      docSeenAtSettle = docSeen.length;
    });
    expect(docSeenAtSettle).toBe(2);
    expect(docSeen[1]).toBe('Own write');

    stop();
    stopDoc();
    await deleteDoc(fresh);
  });

  it('follow a document through creation, change and deletion', async () => {
    await deleteDoc(doc(db, 'users', uid));
    const seen: (DocumentData | null)[] = [];
    const stop = onSnapshot(doc(db, 'users', uid), (snap: DocumentSnapshot) =>
      seen.push(snap.exists() ? snap.data()! : null),
    );
    await until(() => seen.length === 1, 'the first snapshot');
    await setDoc(doc(db, 'users', uid), { nombre: 'Ana', settings: { lang: 'es', current_template: '0' } });
    await setDoc(doc(db, 'users', uid), { settings: { lang: 'en' } }, { merge: true });
    await deleteDoc(doc(db, 'users', uid));
    await until(() => seen.length >= 4, 'three more snapshots');
    expect(seen).toEqual([
      null,
      { nombre: 'Ana', settings: { lang: 'es', current_template: '0' } },
      { nombre: 'Ana', settings: { lang: 'en', current_template: '0' } },
      null,
    ]);
    stop();
  });

  it("reach one client with another client's writes to the same account", async () => {
    // The same account signed in on a second machine.
    const auth2 = getAuth(other);
    await signOut(auth2);
    await signInWithEmailAndPassword(auth2, email, password);
    try {
      const { seen, stop } = recordQuery(shortcutsOf(uid, 'folders'));
      await until(() => seen.length === 1, 'the first snapshot');
      const elsewhere = doc(getFirestore(other), 'folders', `${tag}far`);
      await setDoc(elsewhere, shortcut(uid, Timestamp.fromMillis(1767400000000), 'far'));
      await until(() => seen.some((ids) => ids.includes(elsewhere.id)), "the other client's write");
      await deleteDoc(elsewhere);
      await until(() => !seen[seen.length - 1].includes(elsewhere.id), "the other client's deletion");
      stop();
    } finally {
      await signOut(auth2);
    }
  });

  it('deliver nothing more once cancelled', async () => {
    const cancelled = recordQuery(shortcutsOf(uid, 'links'));
    const docSeen: unknown[] = [];
    const stopDoc = onSnapshot(doc(db, 'users', uid), (snap: DocumentSnapshot) => docSeen.push(snap.data()));
    await until(() => cancelled.seen.length === 1 && docSeen.length === 1, 'the first snapshots');
    cancelled.stop();
    stopDoc();

    // A subscription opened afterwards sees the writes, so they have been delivered.
    const witness = recordQuery(shortcutsOf(uid, 'links'));
    const docWitness: unknown[] = [];
    const stopWitness = onSnapshot(doc(db, 'users', uid), (snap: DocumentSnapshot) => docWitness.push(snap.data()));
    await until(() => witness.seen.length === 1 && docWitness.length === 1, "the witness's first snapshots");
    const fresh = doc(collection(db, 'links'));
    await setDoc(fresh, shortcut(uid, Timestamp.fromMillis(1767500000000), 'after'));
    await setDoc(doc(db, 'users', uid), { nombre: 'after' }, { merge: true });
    await until(() => witness.seen.length === 2 && docWitness.length === 2, "the witness's second snapshots");
    expect(cancelled.seen).toHaveLength(1);
    expect(docSeen).toHaveLength(1);
    witness.stop();
    stopWitness();
    await deleteDoc(fresh);
  });
});

function t(seconds: number): Timestamp {
  return Timestamp.fromMillis(1767000000000 + seconds * 1000);
}
