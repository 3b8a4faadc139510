// The remembered sign-in of the local backend across a restart: a new
// process on the same data directory, with the same durable storage of the
// page, reports the remembered account once settled; a session revoked in the
// meantime is dropped. (The Firebase SDK keeps its sign-in in memory only when
// it runs in Node, so this is held to the local backend alone.)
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
// The page's durable storage, shared by every start in this file.
let remembered: SessionRecord | null = null;

beforeAll(async () => {
  if (backendName !== 'local') return;
  const local = await import('../backends/local/index');
  local.setSessionStoreFactory(() => ({
    load: () => remembered,
    save: (record) => {
      remembered = record;
    },
  }));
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

    await signOut(again.auth);
    expect(remembered).toBeNull();
    expect((await restart('third-start')).first).toBeNull();
  });

  it('drops a remembered session that was revoked meanwhile', async () => {
    const auth = getAuth(backend.app);
    await createUserWithEmailAndPassword(auth, freshEmail('revoked'), 'revoked password');
    const kept = remembered;
    expect(kept).not.toBeNull();
    // Signing out revokes the session; the page's storage still holds it (a stale copy).
    await signOut(auth);
    remembered = kept;

    const after = await restart('after-revocation');
    expect(after.first).toBeNull();
    expect(after.auth.currentUser).toBeNull();
    expect(remembered).toBeNull();
  });

  it('keeps tokens and passwords out of the logs', async () => {
    const auth = getAuth(backend.app);
    const secret = 'a password nobody logs';
    await createUserWithEmailAndPassword(auth, freshEmail('quiet'), secret);
    const token = remembered?.refreshToken ?? '';
    expect(token.length).toBeGreaterThanOrEqual(43);
    await restart('quiet-start');
    await signOut(auth);
    const logs = backend.logs();
    // Checked without printing either on failure.
    expect(logs.includes(token)).toBe(false);
    expect(logs.includes(secret)).toBe(false);
  });
});
