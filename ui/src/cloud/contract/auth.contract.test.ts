// Accounts through the facade: the flows the account screens use and the
// exact error codes and messages they show.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  createUserWithEmailAndPassword,
  FirebaseError,
  getAuth,
  initializeApp,
  onAuthStateChanged,
  sendPasswordResetEmail,
  signInWithEmailAndPassword,
  signOut,
  type Auth,
  type User,
} from '../facade';
import { backendName, failure, freshEmail, setupBackend, until, type ContractBackend } from './backend';

let backend: ContractBackend;
let auth: Auth;
const email = freshEmail('owner');
const password = 'correct horse';

beforeAll(async () => {
  backend = await setupBackend();
  auth = getAuth(backend.app);
});

afterAll(async () => {
  await signOut(auth).catch(() => {});
  await backend?.close();
});

describe('the client', () => {
  it('is the same for an equal configuration record', () => {
    expect(initializeApp({ ...backend.config })).toBe(backend.app);
    expect(getAuth(initializeApp({ ...backend.config }))).toBe(auth);
  });
});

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
    // The emulator, like a project without e-mail enumeration protection,
    // answers these two with their own codes; a project with it turned on
    // answers both with auth/invalid-credential. The local backend keeps the
    // codes the account screens tell apart.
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
      name: 'empty password at sign-up',
      run: () => createUserWithEmailAndPassword(auth, freshEmail('nopass'), ''),
      code: 'auth/missing-password',
      message: 'Firebase: Error (auth/missing-password).',
    },
    {
      name: 'empty address at sign-in',
      run: () => signInWithEmailAndPassword(auth, '', password),
      code: 'auth/invalid-email',
      message: 'Firebase: Error (auth/invalid-email).',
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
    const got = await failure(run());
    expect(got).toEqual({ code, message });
    expect(auth.currentUser).toBeNull();
  });

  it('fails with errors that carry code and message', async () => {
    const err: unknown = await signInWithEmailAndPassword(auth, email, 'not the password').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(FirebaseError);
    expect(err).toMatchObject({ code: 'auth/wrong-password', message: 'Firebase: Error (auth/wrong-password).' });
  });

  // The Auth emulator has no lockout: repeated failures keep answering
  // auth/wrong-password there, so only the local backend is held to it.
  it.runIf(backendName === 'local')(
    'locks an address out after repeated failed sign-ins, and only that one',
    async () => {
      const victim = freshEmail('victim');
      const bystander = freshEmail('bystander');
      await createUserWithEmailAndPassword(auth, victim, password);
      await createUserWithEmailAndPassword(auth, bystander, password);
      await signOut(auth);
      const codes: string[] = [];
      for (let i = 0; i < 8; i++)
        codes.push((await failure(signInWithEmailAndPassword(auth, victim, `wrong ${i}`))).code);
      expect(codes.slice(0, 3)).toEqual(['auth/wrong-password', 'auth/wrong-password', 'auth/wrong-password']);
      expect(codes.at(-1)).toBe('auth/too-many-requests');
      // Locked out, even the right password is refused for a while.
      const locked = await failure(signInWithEmailAndPassword(auth, victim, password));
      expect(locked.code).toBe('auth/too-many-requests');
      expect(locked.message).toMatch(/^Firebase: .+ \(auth\/too-many-requests\)\.$/);
      expect(auth.currentUser).toBeNull();
      const other = await signInWithEmailAndPassword(auth, bystander, password);
      expect(other.user.uid).toBeTruthy();
      await signOut(auth);
    },
  );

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

  it('does not report a new sign-in of the account already signed in', async () => {
    const cred = await signInWithEmailAndPassword(auth, email, password);
    const seen: (string | null)[] = [];
    const stop = onAuthStateChanged(auth, (user: User | null) => seen.push(user ? user.uid : null));
    await until(() => seen.length === 1, 'the first report');
    await signInWithEmailAndPassword(auth, email, password);
    await signOut(auth);
    await until(() => seen.length === 2, 'the sign-out report');
    stop();
    expect(seen).toEqual([cred.user.uid, null]);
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
