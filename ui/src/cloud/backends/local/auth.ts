// Accounts: e-mail and password sign-in against the embedded backend, the
// remembered sign-in (kept by the backend, see client.ts) and the observer of
// the signed-in account.
import { clientOf, getApp, type FirebaseApp } from './app';
import type { Client, SessionRecord } from './client';
import { FirebaseError } from './errors';

export type Unsubscribe = () => void;
export type NextOrObserver<T> = ((value: T) => void) | { next?: (value: T) => void; error?: (e: Error) => void };

export interface User {
  readonly uid: string;
  readonly email: string | null;
  readonly emailVerified: boolean;
  readonly isAnonymous: boolean;
  readonly displayName: string | null;
  readonly photoURL: string | null;
  readonly phoneNumber: string | null;
  readonly providerId: string;
  readonly tenantId: string | null;
  /** The session token; opaque text, never to be logged or shown. */
  readonly refreshToken: string;
  getIdToken(forceRefresh?: boolean): Promise<string>;
  toJSON(): object;
}

export interface UserCredential {
  user: User;
  providerId: string | null;
  operationType: 'signIn' | 'link' | 'reauthenticate';
}

export interface Auth {
  readonly app: FirebaseApp;
  readonly name: string;
  readonly currentUser: User | null;
  languageCode: string | null;
  tenantId: string | null;
  authStateReady(): Promise<void>;
  onAuthStateChanged(nextOrObserver: NextOrObserver<User | null>): Unsubscribe;
  signOut(): Promise<void>;
}

export interface ActionCodeSettings {
  url: string;
  handleCodeInApp?: boolean;
}

function makeUser(record: SessionRecord): User {
  const user = {
    uid: record.uid,
    email: record.email,
    emailVerified: false,
    isAnonymous: false,
    displayName: null,
    photoURL: null,
    phoneNumber: null,
    providerId: 'firebase',
    tenantId: null,
    getIdToken: async () => record.refreshToken,
    // Everything but the token, so serialising a user never spills it.
    toJSON: () => ({ uid: record.uid, email: record.email }),
  };
  // Not enumerable: a user printed or copied field by field does not carry the token.
  Object.defineProperty(user, 'refreshToken', { value: record.refreshToken, enumerable: false });
  return Object.freeze(user) as unknown as User;
}

class LocalAuth implements Auth {
  languageCode: string | null = null;
  tenantId: string | null = null;
  private cachedUser: User | null = null;
  private cachedFor: SessionRecord | null = null;

  constructor(
    readonly app: FirebaseApp,
    readonly _client: Client,
  ) {}

  get name(): string {
    return this.app.name;
  }

  get currentUser(): User | null {
    const session = this._client.currentSession;
    if (session !== this.cachedFor) {
      this.cachedFor = session;
      this.cachedUser = session ? makeUser(session) : null;
    }
    return this.cachedUser;
  }

  authStateReady(): Promise<void> {
    return this._client.ready;
  }

  onAuthStateChanged(nextOrObserver: NextOrObserver<User | null>): Unsubscribe {
    const next = typeof nextOrObserver === 'function' ? nextOrObserver : nextOrObserver.next?.bind(nextOrObserver);
    return this._client.observe(() => next?.(this.currentUser));
  }

  async signOut(): Promise<void> {
    const session = this._client.currentSession;
    if (session) {
      try {
        await this._client.request('auth.signOut', { refreshToken: session.refreshToken });
      } catch {
        // Signing out locally does not depend on reaching the backend.
      }
    }
    this._client.setSession(null);
  }
}

const auths = new WeakMap<FirebaseApp, LocalAuth>();

export function getAuth(app: FirebaseApp = getApp()): Auth {
  let auth = auths.get(app);
  if (!auth) {
    auth = new LocalAuth(app, clientOf(app));
    auths.set(app, auth);
  }
  return auth;
}

function localAuth(auth: Auth): LocalAuth {
  if (!(auth instanceof LocalAuth)) {
    throw new FirebaseError('auth/argument-error', 'Firebase: Error (auth/argument-error).');
  }
  return auth;
}

function requireText(value: unknown, code: string): string {
  if (typeof value !== 'string') throw new FirebaseError(code, `Firebase: Error (${code}).`);
  return value;
}

async function startSession(auth: Auth, method: string, email: unknown, password: unknown): Promise<UserCredential> {
  const local = localAuth(auth);
  const value = await local._client.request(method, {
    email: requireText(email, 'auth/invalid-email'),
    password: requireText(password, 'auth/missing-password'),
    remember: local._client.remembers,
  });
  const record = value as SessionRecord;
  if (!record || typeof record.uid !== 'string' || typeof record.refreshToken !== 'string') {
    throw new FirebaseError('auth/internal-error', 'Firebase: Error (auth/internal-error).');
  }
  local._client.setSession({ uid: record.uid, email: record.email ?? null, refreshToken: record.refreshToken });
  const user = local.currentUser as User;
  return { user, providerId: null, operationType: 'signIn' };
}

export function signInWithEmailAndPassword(auth: Auth, email: string, password: string): Promise<UserCredential> {
  return startSession(auth, 'auth.signIn', email, password);
}

export function createUserWithEmailAndPassword(auth: Auth, email: string, password: string): Promise<UserCredential> {
  return startSession(auth, 'auth.createUser', email, password);
}

export async function sendPasswordResetEmail(auth: Auth, email: string, _settings?: ActionCodeSettings): Promise<void> {
  await localAuth(auth)._client.request('auth.sendPasswordReset', { email: requireText(email, 'auth/invalid-email') });
}

export function signOut(auth: Auth): Promise<void> {
  return localAuth(auth).signOut();
}

export function onAuthStateChanged(
  auth: Auth,
  nextOrObserver: NextOrObserver<User | null>,
  error?: (e: Error) => void,
  _completed?: () => void,
): Unsubscribe {
  void error;
  return localAuth(auth).onAuthStateChanged(nextOrObserver);
}
