import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  collection,
  createUserWithEmailAndPassword,
  deleteApp,
  doc,
  FirebaseError,
  getAuth,
  getDoc,
  getDownloadURL,
  getApps,
  getFirestore,
  getStorage,
  initializeApp,
  onAuthStateChanged,
  onSnapshot,
  orderBy,
  query,
  ref,
  sendPasswordResetEmail,
  setDefaultTransport,
  setDoc,
  updateDoc,
  signInWithEmailAndPassword,
  signOut,
  uploadString,
  where,
  type DocumentSnapshot,
  type FirebaseApp,
  type QuerySnapshot,
  type User,
} from './index';
import { memoryTransport, type MemoryTransport } from './testing/memoryTransport';

const config = { apiKey: 'test-key', projectId: 'orvanti-test' };
let appSeq = 0;
let apps: FirebaseApp[] = [];
let transport: MemoryTransport;

function newApp(): FirebaseApp {
  const app = initializeApp(config, `test-${++appSeq}`);
  apps.push(app);
  return app;
}

/** Waits until queued promise callbacks have run. */
const settle = () => new Promise((r) => setTimeout(r, 0));

/** Where earlier versions kept an app's session record in localStorage. */
function sessionKey(app: Pick<FirebaseApp, 'name'>): string {
  return `orvanti:authUser:${config.apiKey}:${app.name}`;
}

beforeEach(() => {
  transport = memoryTransport();
  setDefaultTransport(transport);
});

afterEach(async () => {
  for (const app of apps) await deleteApp(app);
  apps = [];
});

describe('apps', () => {
  it('an equal record gives the same app, a different one under the same name is refused', () => {
    const a = initializeApp({ ...config }, 'same');
    apps.push(a);
    expect(initializeApp({ ...config }, 'same')).toBe(a);
    expect(() => initializeApp({ ...config, projectId: 'other' }, 'same')).toThrow(/app\/duplicate-app/);
    expect(getAuth(a)).toBe(getAuth(a));
  });
});

describe('sessions', () => {
  /** A new start of the app under this name: the earlier client is gone, the backend (the transport) stays. */
  async function start(name: string): Promise<{ seen: (string | null)[]; auth: ReturnType<typeof getAuth> }> {
    const earlier = getApps().find((a) => a.name === name);
    if (earlier) await deleteApp(earlier);
    const app = initializeApp(config, name);
    apps.push(app);
    const seen: (string | null)[] = [];
    onAuthStateChanged(getAuth(app), (u) => seen.push(u ? u.email : null));
    await settle();
    return { seen, auth: getAuth(app) };
  }

  /** Everything in the page's storage, keys and values. */
  function pageStorage(): string {
    let all = '';
    for (let i = 0; i < localStorage.length; i++)
      all += `${localStorage.key(i)}=${localStorage.getItem(localStorage.key(i)!)}\n`;
    return all;
  }

  it('the backend remembers a sign-in for the next start until sign-out; the page keeps no token', async () => {
    const first = await start('remembered');
    expect(first.seen).toEqual([null]);
    const cred = await createUserWithEmailAndPassword(first.auth, 'ana@example.com', 'secret1');
    expect(transport.requests.at(-1)).toMatchObject({ method: 'auth.createUser', args: { remember: true } });
    expect(transport.remembered()).toBe(cred.user.refreshToken);
    expect(pageStorage()).not.toContain(cred.user.refreshToken);

    const second = await start('remembered');
    expect(second.seen).toEqual(['ana@example.com']);
    expect(transport.requests.at(-1)).toEqual({ method: 'auth.resume', args: {}, token: null });
    const resumed = second.auth.currentUser!.refreshToken;
    expect(resumed).not.toBe(cred.user.refreshToken);
    expect(pageStorage()).not.toContain(resumed);
    // The resumed session is a working one.
    await setDoc(doc(getFirestore(second.auth.app), 'users', cred.user.uid), { nombre: 'Ana' });

    await signOut(second.auth);
    expect(transport.remembered()).toBeNull();
    expect((await start('remembered')).seen).toEqual([null]);
  });

  it('hands the record an earlier version kept in the page storage to the backend once', async () => {
    // A session of that version: signed in without the backend remembering it.
    const made = await transport.call({
      method: 'auth.createUser',
      args: { email: 'old@example.com', password: 'secret1' },
    });
    const token = (made as { value: { uid: string; refreshToken: string } }).value;
    localStorage.setItem(sessionKey({ name: 'upgraded' }), JSON.stringify({ email: null, ...token }));

    expect((await start('upgraded')).seen).toEqual(['old@example.com']);
    expect(transport.requests.at(-1)).toMatchObject({
      method: 'auth.resume',
      args: { refreshToken: token.refreshToken },
    });
    expect(pageStorage()).toBe('');
    // The backend alone remembers it now.
    expect((await start('upgraded')).seen).toEqual(['old@example.com']);
    expect(transport.requests.at(-1)?.args).toEqual({});
  });

  it.each([
    ['a rejected old record is dropped', true, false, [null], null],
    ['an unreachable backend keeps the account of the old record', true, true, ['kept-uid'], 'kept'],
    ['an unreachable backend without an old record is signed out', false, true, [null], null],
  ])('%s', async (_name, legacy, offline, expected, stays) => {
    const key = `orvanti:authUser:${config.apiKey}:restore-${legacy}-${offline}`;
    if (legacy) {
      localStorage.setItem(key, JSON.stringify({ uid: 'kept-uid', email: 'x@y.zz', refreshToken: 'unknown-token' }));
    }
    transport.offline = offline;
    const app = initializeApp(config, `restore-${legacy}-${offline}`);
    apps.push(app);
    const seen: (string | null)[] = [];
    onAuthStateChanged(getAuth(app), (u) => seen.push(u ? u.uid : null));
    await settle();
    expect(seen).toEqual(expected);
    expect(localStorage.getItem(key) === null ? null : 'kept').toBe(stays);
  });

  it('reports each change of account once, keeps the token out of logs and copies', async () => {
    const logs = [vi.spyOn(console, 'log'), vi.spyOn(console, 'error'), vi.spyOn(console, 'warn')];
    const app = newApp();
    const auth = getAuth(app);
    const seen: (string | null)[] = [];
    onAuthStateChanged(auth, (u) => seen.push(u ? u.uid : null));
    await settle();
    const cred = await createUserWithEmailAndPassword(auth, 'bo@example.com', 'secret1');
    const token = cred.user.refreshToken;
    expect(token.length).toBeGreaterThan(20);
    expect(auth.currentUser?.uid).toBe(cred.user.uid);
    expect(transport.remembered()).toBe(token);
    expect(pageStorage()).not.toContain(token);
    // Signing in again as the same account is not a change.
    await signInWithEmailAndPassword(auth, 'bo@example.com', 'secret1');
    await signOut(auth);
    expect(seen).toEqual([null, cred.user.uid, null]);
    expect(transport.remembered()).toBeNull();
    expect(transport.requests.some((r) => r.method === 'auth.signOut')).toBe(true);

    const user: User = cred.user;
    expect(JSON.stringify(user)).not.toContain(token);
    expect(JSON.stringify({ ...user })).not.toContain(token);
    expect(Object.keys(user)).not.toContain('refreshToken');
    for (const spy of logs) expect(JSON.stringify(spy.mock.calls)).not.toContain(token);
  });

  it.each([
    ['full', () => new DOMException('The quota has been exceeded.', 'QuotaExceededError')],
    ['disabled', () => new DOMException('The operation is insecure.', 'SecurityError')],
  ])('signs in and tells the observers when the durable storage is %s', async (_state, refusal) => {
    const app = newApp();
    const auth = getAuth(app);
    const seen: (string | null)[] = [];
    onAuthStateChanged(auth, (u) => seen.push(u ? u.email : null));
    await settle();
    // An entry saved before (another account) must not come back after the failed save.
    localStorage.setItem(sessionKey(app), JSON.stringify({ uid: 'older', email: null, refreshToken: 'old' }));
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw refusal();
    });
    const cred = await createUserWithEmailAndPassword(auth, 'full@example.com', 'secret1');
    expect(auth.currentUser?.uid).toBe(cred.user.uid);
    expect(seen.at(-1)).toBe('full@example.com');
    expect(localStorage.getItem(sessionKey(app))).toBeNull();
    await signOut(auth);
    expect(seen.at(-1)).toBeNull();
  });

  it.each([
    ['wrong password', 'signIn', 'bo@example.com', 'nope!!', 'auth/wrong-password'],
    ['unknown address', 'signIn', 'nobody@example.com', 'secret1', 'auth/user-not-found'],
    ['taken address', 'create', 'bo@example.com', 'secret2', 'auth/email-already-in-use'],
    ['weak password', 'create', 'new@example.com', '12345', 'auth/weak-password'],
    ['reset for an unknown address', 'reset', 'nobody@example.com', '', 'auth/user-not-found'],
  ])('%s fails with a FirebaseError carrying the code', async (_name, op, email, password, code) => {
    const auth = getAuth(newApp());
    await createUserWithEmailAndPassword(auth, 'bo@example.com', 'secret1');
    await signOut(auth);
    const run =
      op === 'signIn'
        ? signInWithEmailAndPassword(auth, email, password)
        : op === 'create'
          ? createUserWithEmailAndPassword(auth, email, password)
          : sendPasswordResetEmail(auth, email);
    const error = await run.then(
      () => null,
      (e: unknown) => e,
    );
    expect(error).toBeInstanceOf(FirebaseError);
    expect(error).toMatchObject({ code, message: expect.stringContaining(`(${code})`) });
    expect(auth.currentUser).toBeNull();
  });
});

describe('documents', () => {
  async function signedInStore() {
    const app = newApp();
    const auth = getAuth(app);
    await createUserWithEmailAndPassword(auth, `u${appSeq}@example.com`, 'secret1');
    return { db: getFirestore(app), auth };
  }

  it('generates 20-character ids from A-Z, a-z, 0-9', () => {
    const db = getFirestore(newApp());
    const ids = new Set<string>();
    for (let i = 0; i < 2000; i++) {
      const id = doc(collection(db, 'links')).id;
      expect(id).toMatch(/^[A-Za-z0-9]{20}$/);
      ids.add(id);
    }
    expect(ids.size).toBe(2000);
  });

  it.each([
    [['users', 'abc'], 'users/abc'],
    [['/users/', 'abc'], 'users/abc'],
    [['users/abc'], 'users/abc'],
    [['users//', '/abc/'], 'users/abc'],
  ])('doc(db, %j) has the path %s', (parts, path) => {
    const db = getFirestore(newApp());
    const [first, ...rest] = parts;
    expect(doc(db, first, ...rest).path).toBe(path);
  });

  it.each([[['users']], [['users', 'a', 'b']], [['users', 'a', 'sub', 'b']]])('doc(db, %j) is refused', (parts) => {
    const db = getFirestore(newApp());
    const [first, ...rest] = parts;
    expect(() => doc(db, first, ...rest)).toThrow(FirebaseError);
  });

  it('sends calls with the session token and writes whole or merged', async () => {
    const { db, auth } = await signedInStore();
    const token = auth.currentUser!.refreshToken;
    const ref = doc(db, 'users', auth.currentUser!.uid);
    await setDoc(ref, { nombre: 'Ana', settings: { lang: 'es' } });
    await setDoc(ref, { avatar: 'x' }, { merge: true });
    const sets = transport.requests.filter((r) => r.method === 'store.set');
    expect(sets.map((r) => [r.token, r.args.merge])).toEqual([
      [token, false],
      [token, true],
    ]);
    const snap = await getDoc(ref);
    expect(snap.exists()).toBe(true);
    expect(snap.id).toBe(auth.currentUser!.uid);
    expect(snap.data()).toEqual({ nombre: 'Ana', settings: { lang: 'es' }, avatar: 'x' });
    expect(snap.get('settings.lang')).toBe('es');
    const missing = await getDoc(doc(db, 'users', 'nobody'));
    expect([missing.exists(), missing.data()]).toEqual([false, undefined]);
  });

  it('updateDoc asks for an existing document and refuses field paths before sending', async () => {
    const { db, auth } = await signedInStore();
    const ref = doc(db, 'links', 'L1');
    await setDoc(ref, { id_user: auth.currentUser!.uid, label: 'a', url: 'u' });
    await updateDoc(ref, { label: 'b' });
    expect(transport.requests.filter((r) => r.method === 'store.set').at(-1)!.args).toMatchObject({
      path: 'links/L1',
      mustExist: true,
    });
    expect((await getDoc(ref)).data()).toEqual({ id_user: auth.currentUser!.uid, label: 'b', url: 'u' });
    await expect(updateDoc(doc(db, 'links', 'gone'), { label: 'b' })).rejects.toMatchObject({ code: 'not-found' });
    const sent = transport.requests.length;
    await expect(updateDoc(ref, { 'settings.lang': 'en' })).rejects.toMatchObject({ code: 'invalid-argument' });
    expect(transport.requests).toHaveLength(sent);
  });

  it('routes each subscription its own snapshots; an own write arrives before the write settles', async () => {
    const { db, auth } = await signedInStore();
    const uid = auth.currentUser!.uid;
    const docSnaps: (DocumentSnapshot | string)[] = [];
    const querySnaps: (QuerySnapshot | string)[] = [];
    const stopDoc = onSnapshot(doc(db, 'users', uid), (s) => docSnaps.push(s));
    const stopQuery = onSnapshot(
      query(collection(db, 'links'), where('id_user', '==', uid), orderBy('edit_date', 'desc')),
      {
        next: (s) => querySnaps.push(s),
      },
    );
    await settle();
    expect(docSnaps).toHaveLength(1);
    expect((docSnaps[0] as DocumentSnapshot).exists()).toBe(false);
    expect((querySnaps[0] as QuerySnapshot).empty).toBe(true);

    const listen = transport.requests.find((r) => r.method === 'store.listenQuery')!;
    expect(listen.args).toMatchObject({
      collection: 'links',
      where: { field: 'id_user', op: '==', value: { stringValue: uid } },
      orderBy: { field: 'edit_date', direction: 'desc' },
    });

    const write = setDoc(doc(db, 'links', 'L1'), { id_user: uid, edit_date: new Date(0) }).then(() =>
      querySnaps.push('settled'),
    );
    await write;
    expect(querySnaps.slice(1).map((s) => (typeof s === 'string' ? s : s.docs.map((d) => d.id)))).toEqual([
      ['L1'],
      'settled',
    ]);
    expect(docSnaps).toHaveLength(1);

    stopQuery();
    await settle();
    expect(transport.requests.at(-1)).toMatchObject({ method: 'store.unlisten', args: { sub: listen.args.sub } });
    await setDoc(doc(db, 'links', 'L2'), { id_user: uid, edit_date: new Date(1) });
    expect(querySnaps).toHaveLength(3);
    stopDoc();
  });

  it('a refused subscription calls its error callback once and nothing after', async () => {
    const db = getFirestore(newApp()); // signed out: every read is refused
    const errors: string[] = [];
    const next = vi.fn();
    onSnapshot(doc(db, 'users', 'someone'), next, (e: FirebaseError) => errors.push(e.code));
    await settle();
    expect(errors).toEqual(['permission-denied']);
    expect(next).not.toHaveBeenCalled();
  });

  it('cancelling before the subscribe call answers still unlistens', async () => {
    const { db, auth } = await signedInStore();
    const next = vi.fn();
    const stop = onSnapshot(doc(db, 'users', auth.currentUser!.uid), next);
    stop();
    await settle();
    await settle();
    expect(next).not.toHaveBeenCalled();
    expect(transport.requests.at(-1)?.method).toBe('store.unlisten');
  });
});

describe('objects', () => {
  beforeEach(() => {
    // jsdom has no object URLs.
    let n = 0;
    Object.assign(URL, { createObjectURL: () => `blob:test/${++n}`, revokeObjectURL: () => {} });
  });

  it('gives one address per object version and fails for a missing object', async () => {
    const app = newApp();
    await createUserWithEmailAndPassword(getAuth(app), 'pic@example.com', 'secret1');
    const storage = getStorage(app);
    const avatar = ref(storage, '/users/u1/avatar/');
    expect(avatar.fullPath).toBe('users/u1/avatar');
    const up = await uploadString(avatar, 'iVBORw0KGgo=', 'base64');
    expect(up.metadata.fullPath).toBe('users/u1/avatar');
    const first = await getDownloadURL(avatar);
    expect(first).toMatch(/^blob:/);
    expect(await getDownloadURL(avatar)).toBe(first);
    await uploadString(avatar, 'AAAA', 'base64');
    expect(await getDownloadURL(avatar)).not.toBe(first);
    await expect(getDownloadURL(ref(storage, 'templates/none.jpg'))).rejects.toMatchObject({
      code: 'storage/object-not-found',
    });
  });

  it('revokes an address when its object changes or the account signs out, and shares a download on its way', async () => {
    const made: string[] = [];
    const revoked: string[] = [];
    Object.assign(URL, {
      createObjectURL: () => {
        made.push(`blob:test/${made.length + 1}`);
        return made[made.length - 1];
      },
      revokeObjectURL: (url: string) => revoked.push(url),
    });
    const app = newApp();
    const auth = getAuth(app);
    await createUserWithEmailAndPassword(auth, 'revoke@example.com', 'secret1');
    const avatar = ref(getStorage(app), 'users/u1/avatar');
    const downloads = () => transport.requests.filter((r) => r.method === 'storage.download').length;

    await uploadString(avatar, 'iVBORw0KGgo=', 'base64');
    const before = downloads();
    const [a, b] = await Promise.all([getDownloadURL(avatar), getDownloadURL(avatar)]);
    expect([a, b, downloads() - before, made.length]).toEqual([made[0], made[0], 1, 1]);

    await uploadString(avatar, 'AAAA', 'base64');
    const second = await getDownloadURL(avatar);
    expect([second, revoked]).toEqual([made[1], [made[0]]]);

    await signOut(auth);
    await settle();
    expect(revoked).toEqual([made[0], made[1]]);

    await signInWithEmailAndPassword(auth, 'revoke@example.com', 'secret1');
    expect(await getDownloadURL(avatar)).toBe(made[2]);
    transport.objects.delete('users/u1/avatar');
    await expect(getDownloadURL(avatar)).rejects.toMatchObject({ code: 'storage/object-not-found' });
    expect(revoked).toEqual([made[0], made[1], made[2]]);
  });

  it('reports no content type or custom metadata it did not store', async () => {
    const app = newApp();
    await createUserWithEmailAndPassword(getAuth(app), 'meta@example.com', 'secret1');
    const up = await uploadString(ref(getStorage(app), 'users/x/2'), 'data:image/jpeg;base64,iVBO', 'data_url', {
      contentType: 'image/gif',
      customMetadata: { a: 'b' },
    });
    expect(up.metadata).toEqual({ bucket: '', fullPath: 'users/x/2', name: '2', size: 3 });
  });

  it.each([
    ['raw', 'héllo', 'aMOpbGxv'],
    ['base64url', '-_8', '+/8'],
    ['data_url', 'data:image/png;base64,iVBO', 'iVBO'],
  ] as const)('uploads %s text as base64', async (format, value, base64) => {
    const app = newApp();
    await createUserWithEmailAndPassword(getAuth(app), `f${appSeq}@example.com`, 'secret1');
    await uploadString(ref(getStorage(app), 'users/x/1'), value, format);
    expect(transport.objects.get('users/x/1')?.base64).toBe(base64);
  });

  it('refuses text that is not base64', async () => {
    const app = newApp();
    await expect(uploadString(ref(getStorage(app), 'users/x/1'), 'not base64!', 'base64')).rejects.toMatchObject({
      code: 'storage/invalid-format',
    });
  });
});
