// A stand-in for the cloud facade in screen tests, where the backend is not
// the point: it records every call in order (together with console lines, see
// `recordConsole`) and lets each test decide how an operation ends.
//
// Use it with
//   vi.mock('../../cloud/facade', () => import('../../test/fakeFacade'));
// (the path relative to the test file) and call `resetFake()` before each test.
import { vi } from 'vitest';

export interface FakeUser {
  uid: string;
  refreshToken: string;
  email: string;
}

export interface FakeApp {
  readonly name: string;
}
export interface FakeAuth {
  readonly app: FakeApp;
}
export interface FakeFirestore {
  readonly kind: 'firestore';
}
export interface FakeDocRef {
  readonly path: string;
}

type Observer = (user: FakeUser | null) => void;

/** A token a test can search the console, the page and the storage for. */
export const SECRET_REFRESH_TOKEN = 'rt-7f3e9c1d-never-shown';

export const fakeUser: FakeUser = {
  uid: 'uid-ana-0001',
  refreshToken: SECRET_REFRESH_TOKEN,
  email: 'ana@example.com',
};

const app: FakeApp = { name: '[DEFAULT]' };
const auth: FakeAuth = { app };
const db: FakeFirestore = { kind: 'firestore' };

/** Every facade call and recorded console line, in the order they happened. */
export const events: string[] = [];
const observers = new Set<Observer>();

export const initializeApp = vi.fn((_config: unknown): FakeApp => {
  events.push('initializeApp');
  return app;
});

export const getAuth = vi.fn((_app?: FakeApp): FakeAuth => {
  events.push('getAuth');
  return auth;
});

export const onAuthStateChanged = vi.fn((_auth: FakeAuth, observer: Observer): (() => void) => {
  events.push('onAuthStateChanged');
  observers.add(observer);
  return () => {
    observers.delete(observer);
  };
});

export const signInWithEmailAndPassword = vi.fn(
  (_auth: FakeAuth, email: string, _password: string): Promise<{ user: FakeUser }> => {
    events.push(`signInWithEmailAndPassword ${email}`);
    return Promise.resolve({ user: fakeUser });
  },
);

export const createUserWithEmailAndPassword = vi.fn(
  (_auth: FakeAuth, email: string, _password: string): Promise<{ user: FakeUser }> => {
    events.push(`createUserWithEmailAndPassword ${email}`);
    return Promise.resolve({ user: fakeUser });
  },
);

export const sendPasswordResetEmail = vi.fn((_auth: FakeAuth, email: string): Promise<void> => {
  events.push(`sendPasswordResetEmail ${email}`);
  return Promise.resolve();
});

export const signOut = vi.fn((_auth: FakeAuth): Promise<void> => {
  events.push('signOut');
  return Promise.resolve();
});

export const getFirestore = vi.fn((_app?: FakeApp): FakeFirestore => {
  events.push('getFirestore');
  return db;
});

export const doc = vi.fn((_db: FakeFirestore, ...segments: string[]): FakeDocRef => {
  const path = segments.join('/');
  events.push(`doc ${path}`);
  return { path };
});

export const setDoc = vi.fn((ref: FakeDocRef, _data: unknown, _options?: unknown): Promise<void> => {
  events.push(`setDoc ${ref.path}`);
  return Promise.resolve();
});

/** Reports an account (or nothing) to every registered observer, as the client does. */
export function emitAuthState(user: FakeUser | null): void {
  for (const observer of [...observers]) observer(user);
}

export function observerCount(): number {
  return observers.size;
}

/** A promise the test settles by hand, for operations still under way. */
export function deferred<T>(): { promise: Promise<T>; resolve: (value: T) => void; reject: (err: unknown) => void } {
  let resolve!: (value: T) => void;
  let reject!: (err: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** An error shaped as the cloud client's: `code` and `message`. */
export function cloudError(code: string, message = `Firebase: Error (${code}).`): Error & { code: string } {
  return Object.assign(new Error(message), { code });
}

const fakes = [
  initializeApp,
  getAuth,
  onAuthStateChanged,
  signInWithEmailAndPassword,
  createUserWithEmailAndPassword,
  sendPasswordResetEmail,
  signOut,
  getFirestore,
  doc,
  setDoc,
];

/** Forgets calls, observers and one-off behaviours; operations succeed again. */
export function resetFake(): void {
  for (const fake of fakes) fake.mockReset();
  events.length = 0;
  observers.clear();
}

/** The JSON of a console call's arguments; errors by their text, cycles cut. */
function serialize(args: unknown[]): string {
  const seen = new WeakSet<object>();
  return JSON.stringify(args, (_key, value: unknown) => {
    if (value instanceof Error) return `${value.name}: ${value.message}`;
    if (typeof value === 'object' && value !== null) {
      if (seen.has(value)) return '[cycle]';
      seen.add(value);
    }
    return value;
  });
}

/**
 * Sends console output into `events` (as "console.<level> <first argument>")
 * instead of the terminal, and keeps every argument for the secrecy checks.
 * Returns everything written, each call as the JSON of its arguments.
 */
export function recordConsole(): string[] {
  const written: string[] = [];
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      events.push(`console.${level} ${String(args[0])}`);
      written.push(serialize(args));
    });
  }
  return written;
}
