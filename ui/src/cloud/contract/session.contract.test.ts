// The remembered sign-in of the local backend across a restart: a new
// process on the same data directory reports, once settled, the account the
// backend remembered; a record an earlier version left in the page's storage
// is taken over once, or dropped when its session was revoked meanwhile.
// (The Firebase SDK keeps its sign-in in memory only when it runs in Node, so
// this is held to the local backend alone.)
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  createUserWithEmailAndPassword,
  getAuth,
  getDoc,
  doc,
  getFirestore,
  onAuthStateChanged,
  signOut,
  type User,
} from '../facade';
import type { SessionRecord } from '../backends/local/client';
import { backendName, freshEmail, setupBackend, until, type ContractBackend } from './backend';

let backend: ContractBackend;
// What an earlier version left in the page's storage, shared by every start in this file.
let legacy: SessionRecord | null = null;
// Whether apps made from now on remember their sign-in (as the app does).
let remember = true;

beforeAll(async () => {
  if (backendName !== 'local') return;
  const local = await import('../backends/local/index');
  local.setSessionMemoryFactory(() => {
    const remembers = remember;
    return {
      remember: remembers,
      loadLegacy: () => (remembers ? legacy : null),
      removeLegacy: () => {
        if (remembers) legacy = null;
      },
    };
  });
  backend = await setupBackend();
});

afterAll(async () => {
  await backend?.close();
});

/** Starts the app again (a new process on the same data) and answers what its observer reports first. */
async function restart(name: string): Promise<{ first: string | null; auth: ReturnType<typeof getAuth> }> {
  const auth = getAuth(await backend.secondApp(name));
  const seen: (string | null)[] = [];
  const stop = onAuthStateChanged(auth, (user: User | null) => seen.push(user ? user.uid : null));
  await until(() => seen.length === 1, 'the settled sign-in');
  stop();
  return { first: seen[0], auth };
}

/** A session the backend does not remember, as an earlier version's page held it. */
async function unrememberedSession(tag: string): Promise<{ record: SessionRecord; auth: ReturnType<typeof getAuth> }> {
  remember = false;
  try {
    const auth = getAuth(await backend.secondApp(`${tag}-writer`));
    const user = (await createUserWithEmailAndPassword(auth, freshEmail(tag), `${tag} password`)).user;
    return { record: { uid: user.uid, email: user.email, refreshToken: user.refreshToken }, auth };
  } finally {
    remember = true;
  }
}

describe.runIf(backendName === 'local')('the remembered sign-in', () => {
  it('survives restarts until sign-out', async () => {
    const auth = getAuth(backend.app);
    const uid = (await createUserWithEmailAndPassword(auth, freshEmail('remembered'), 'remembered password')).user.uid;

    const again = await restart('second-start');
    expect(again.first).toBe(uid);
    expect(again.auth.currentUser?.uid).toBe(uid);
    // The restored session is a working one.
    const own = await getDoc(doc(getFirestore(again.auth.app), 'users', uid));
    expect(own.exists()).toBe(false);
    expect((await restart('still-remembered')).first).toBe(uid);

    await signOut((await restart('signing-out')).auth);
    expect((await restart('after-sign-out')).first).toBeNull();
  });

  it('takes over a live session left in the page storage once, and drops one revoked meanwhile', async () => {
    const live = await unrememberedSession('upgraded');
    legacy = live.record;
    expect((await restart('first-upgraded-start')).first).toBe(live.record.uid);
    expect(legacy).toBeNull();
    expect((await restart('next-upgraded-start')).first).toBe(live.record.uid);
    await signOut((await restart('upgraded-sign-out')).auth);

    const revoked = await unrememberedSession('revoked');
    await signOut(revoked.auth);
    legacy = revoked.record;
    const after = await restart('after-revocation');
    expect(after.first).toBeNull();
    expect(after.auth.currentUser).toBeNull();
    expect(legacy).toBeNull();
  });

  it('keeps tokens and passwords out of the logs', async () => {
    const auth = getAuth(backend.app);
    const secret = 'a password nobody logs';
    await createUserWithEmailAndPassword(auth, freshEmail('quiet'), secret);
    const token = auth.currentUser?.refreshToken ?? '';
    expect(token.length).toBeGreaterThanOrEqual(43);
    const again = await restart('quiet-start');
    const resumed = again.auth.currentUser?.refreshToken ?? '';
    expect(resumed.length).toBeGreaterThanOrEqual(43);
    await signOut(again.auth);
    const logs = backend.logs();
    // Checked without printing any of them on failure.
    expect(logs.includes(token)).toBe(false);
    expect(logs.includes(resumed)).toBe(false);
    expect(logs.includes(secret)).toBe(false);
  });
});
