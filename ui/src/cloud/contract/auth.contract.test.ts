// Accounts through the facade: the flows the account screens use and the
// exact error codes and messages they show.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  createUserWithEmailAndPassword,
  getAuth,
  initializeApp,
  onAuthStateChanged,
  sendPasswordResetEmail,
  signInWithEmailAndPassword,
  signOut,
  type Auth,
  type User,
} from '../facade';
import { freshEmail, setupBackend, until, type ContractBackend } from './backend';

let backend: ContractBackend;
let auth: Auth;
const email = freshEmail('owner');
const password = 'correct horse';

beforeAll(async () => {
  backend = await setupBackend();
  auth = getAuth(initializeApp(backend.config));
});

afterAll(async () => {
  await signOut(auth).catch(() => {});
  await backend?.close();
});

async function codeAndMessage(p: Promise<unknown>): Promise<{ code: string; message: string }> {
  try {
    await p;
  } catch (e) {
    const err = e as { code?: unknown; message?: unknown };
    return { code: String(err.code), message: String(err.message) };
  }
  throw new Error('expected the call to fail');
}

describe('accounts', () => {
  it('creates an account, signs it in and reports its uid', async () => {
    const cred = await createUserWithEmailAndPassword(auth, email, password);
    expect(cred.user.uid).toMatch(/^[A-Za-z0-9]{28}$/);
    expect(auth.currentUser?.uid).toBe(cred.user.uid);
    expect(typeof cred.user.refreshToken).toBe('string');
    expect(cred.user.refreshToken.length).toBeGreaterThan(0);
    await signOut(auth);
    expect(auth.currentUser).toBeNull();

    const again = await signInWithEmailAndPassword(auth, email, password);
    expect(again.user.uid).toBe(cred.user.uid);
    await signOut(auth);
    // The address is compared without regard to case.
    const upper = await signInWithEmailAndPassword(auth, email.toUpperCase(), password);
    expect(upper.user.uid).toBe(cred.user.uid);
    await signOut(auth);
  });

  const failures: { name: string; run: () => Promise<unknown>; code: string; message: string }[] = [
    {
      name: 'weak password',
      run: () => createUserWithEmailAndPassword(auth, freshEmail('weak'), '12345'),
      code: 'auth/weak-password',
      message: 'Firebase: Password should be at least 6 characters (auth/weak-password).',
    },
    {
      name: 'address already in use, in other letter case',
      run: () => createUserWithEmailAndPassword(auth, email.toUpperCase(), 'another one'),
      code: 'auth/email-already-in-use',
      message: 'Firebase: Error (auth/email-already-in-use).',
    },
    {
      name: 'malformed address at sign-up',
      run: () => createUserWithEmailAndPassword(auth, 'not-an-address', password),
      code: 'auth/invalid-email',
      message: 'Firebase: Error (auth/invalid-email).',
    },
    {
      name: 'malformed address at sign-in',
      run: () => signInWithEmailAndPassword(auth, 'no at sign', password),
      code: 'auth/invalid-email',
      message: 'Firebase: Error (auth/invalid-email).',
    },
    {
      name: 'wrong password',
      run: () => signInWithEmailAndPassword(auth, email, 'not the password'),
      code: 'auth/wrong-password',
      message: 'Firebase: Error (auth/wrong-password).',
    },
    {
      name: 'unknown account',
      run: () => signInWithEmailAndPassword(auth, freshEmail('nobody'), password),
      code: 'auth/user-not-found',
      message: 'Firebase: Error (auth/user-not-found).',
    },
    {
      name: 'empty password at sign-in',
      run: () => signInWithEmailAndPassword(auth, email, ''),
      code: 'auth/missing-password',
      message: 'Firebase: Error (auth/missing-password).',
    },
    {
      name: 'reset for an unknown account',
      run: () => sendPasswordResetEmail(auth, freshEmail('nobody')),
      code: 'auth/user-not-found',
      message: 'Firebase: Error (auth/user-not-found).',
    },
  ];

  it.each(failures)('$name fails with $code and leaves the caller signed out', async ({ run, code, message }) => {
    const got = await codeAndMessage(run());
    expect(got).toEqual({ code, message });
    expect(auth.currentUser).toBeNull();
  });

  it('accepts a reset request for a known account', async () => {
    await expect(sendPasswordResetEmail(auth, email)).resolves.toBeUndefined();
  });
});

describe('the sign-in observer', () => {
  it('reports the settled state once, then every change of account', async () => {
    const seen: (string | null)[] = [];
    const stop = onAuthStateChanged(auth, (user: User | null) => seen.push(user ? user.uid : null));
    await until(() => seen.length === 1, 'the first report');
    expect(seen).toEqual([null]);

    const cred = await signInWithEmailAndPassword(auth, email, password);
    await until(() => seen.length === 2, 'the sign-in report');
    await signOut(auth);
    await until(() => seen.length === 3, 'the sign-out report');
    expect(seen).toEqual([null, cred.user.uid, null]);

    stop();
    await signInWithEmailAndPassword(auth, email, password);
    await signOut(auth);
    expect(seen).toHaveLength(3);
  });

  it('reports the signed-in account to an observer registered later', async () => {
    const cred = await signInWithEmailAndPassword(auth, email, password);
    const seen: (string | null)[] = [];
    const stop = onAuthStateChanged(auth, (user: User | null) => seen.push(user ? user.uid : null));
    await until(() => seen.length >= 1, 'the first report');
    stop();
    await signOut(auth);
    expect(seen).toEqual([cred.user.uid]);
  });
});
