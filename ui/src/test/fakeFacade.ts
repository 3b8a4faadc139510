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
  /** The account the last `emitAuthState` reported. */
  currentUser: FakeUser | null;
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
const auth: FakeAuth = { app, currentUser: null };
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

export const doc = vi.fn((parent: FakeFirestore | FakeCollectionRef, ...segments: string[]): FakeDocRef => {
  // doc(collection) alone: a new document with a generated id (see `generatedId`).
  const path = 'path' in parent && segments.length === 0 ? `${parent.path}/${generatedId()}` : segments.join('/');
  events.push(`doc ${path}`);
  return { path };
});

export const setDoc = vi.fn((ref: FakeDocRef, _data: unknown, _options?: unknown): Promise<void> => {
  events.push(`setDoc ${ref.path}`);
  return Promise.resolve();
});

// The document store and object storage: queries are described as text
// ("links where id_user == \"uid\" orderBy edit_date desc"), listeners and
// reads stay open until a test delivers or settles them.

export interface FakeCollectionRef {
  readonly path: string;
}
export interface FakeConstraint {
  readonly text: string;
}
export interface FakeQuery {
  readonly path: string;
  readonly text: string;
}
export interface FakeSnapshotMetadata {
  fromCache: boolean;
  hasPendingWrites: boolean;
}
export interface FakeDocSnapshot {
  readonly id: string;
  readonly metadata: FakeSnapshotMetadata;
  exists(): boolean;
  data(): Record<string, unknown> | undefined;
}
export interface FakeQuerySnapshot {
  readonly docs: FakeDocSnapshot[];
}
interface Listener {
  readonly text: string;
  readonly next: (snapshot: unknown) => void;
  readonly error?: (err: unknown) => void;
  active: boolean;
}
export interface FakeRead {
  readonly path: string;
  /** Completes the read: the document's data, or undefined for "no such document". */
  resolve(data: Record<string, unknown> | undefined): void;
  reject(err: unknown): void;
}

const listeners: Listener[] = [];
/** Every `getDoc` started, in order, still open until the test settles it. */
export const reads: FakeRead[] = [];

function textOfTarget(target: FakeDocRef | FakeQuery | FakeCollectionRef): string {
  return 'text' in target ? target.text : target.path;
}

function docSnapshot(
  path: string,
  data: Record<string, unknown> | undefined,
  metadata?: Partial<FakeSnapshotMetadata>,
): FakeDocSnapshot {
  const copy = data === undefined ? undefined : structuredClone(data);
  return {
    id: path.split('/').pop() ?? '',
    metadata: { fromCache: false, hasPendingWrites: false, ...metadata },
    exists: () => copy !== undefined,
    data: () => (copy === undefined ? undefined : structuredClone(copy)),
  };
}

export const collection = vi.fn((_db: FakeFirestore, path: string): FakeCollectionRef => ({ path }));

export const where = vi.fn((field: string, op: string, value: unknown): FakeConstraint => ({
  text: `where ${field} ${op} ${JSON.stringify(value)}`,
}));

export const orderBy = vi.fn((field: string, direction = 'asc'): FakeConstraint => ({
  text: `orderBy ${field} ${direction}`,
}));

export const query = vi.fn((target: FakeCollectionRef, ...constraints: FakeConstraint[]): FakeQuery => ({
  path: target.path,
  text: [target.path, ...constraints.map((c) => c.text)].join(' '),
}));

export const onSnapshot = vi.fn(
  (target: FakeDocRef | FakeQuery, next: (snapshot: unknown) => void, error?: (err: unknown) => void): (() => void) => {
    const listener: Listener = { text: textOfTarget(target), next, error, active: true };
    events.push(`onSnapshot ${listener.text}`);
    listeners.push(listener);
    return () => {
      if (!listener.active) return;
      listener.active = false;
      events.push(`unsubscribe ${listener.text}`);
    };
  },
);

export const getDoc = vi.fn((ref: FakeDocRef): Promise<FakeDocSnapshot> => {
  events.push(`getDoc ${ref.path}`);
  return new Promise((resolve, reject) => {
    reads.push({ path: ref.path, resolve: (data) => resolve(docSnapshot(ref.path, data)), reject });
  });
});

/** The listeners still active, by their text. */
export function activeListeners(): string[] {
  return listeners.filter((l) => l.active).map((l) => l.text);
}

function activeFor(text: string): Listener[] {
  const found = listeners.filter((l) => l.active && l.text === text);
  if (found.length === 0) throw new Error(`no active listener for ${text}; active: ${activeListeners().join(' | ')}`);
  return found;
}

/** Delivers a document notification (undefined data: the document does not exist). */
export function emitDoc(
  path: string,
  data: Record<string, unknown> | undefined,
  metadata?: Partial<FakeSnapshotMetadata>,
): void {
  for (const l of activeFor(path)) l.next(docSnapshot(path, data, metadata));
}

/** Delivers a query's whole result: [document id, fields] in delivery order. */
export function emitQuery(text: string, docs: [string, Record<string, unknown>][]): void {
  for (const l of activeFor(text)) l.next({ docs: docs.map(([id, data]) => docSnapshot(`${text}/${id}`, data)) });
}

/** Ends a listener with an error, as the store does for a refused query. */
export function failListener(text: string, err: unknown): void {
  for (const l of activeFor(text)) {
    l.active = false;
    l.error?.(err);
  }
}

export interface FakeStorage {
  readonly kind: 'storage';
}
export interface FakeStorageRef {
  readonly fullPath: string;
}
const storage: FakeStorage = { kind: 'storage' };

export const getStorage = vi.fn((_app?: FakeApp): FakeStorage => storage);

export const ref = vi.fn((_storage: FakeStorage, path: string): FakeStorageRef => ({ fullPath: path }));

/** Download URLs by object path; a path not listed fails as "storage/object-not-found". */
export const downloadUrls = new Map<string, string>();

export const getDownloadURL = vi.fn((reference: FakeStorageRef): Promise<string> => {
  events.push(`getDownloadURL ${reference.fullPath}`);
  const url = downloadUrls.get(reference.fullPath);
  return url === undefined ? Promise.reject(cloudError('storage/object-not-found')) : Promise.resolve(url);
});

// Uploads: every `uploadString` is recorded in `uploads` and stays under way
// until the test settles it (`settleUploads` / the entry's own resolve and
// reject); `uploadsSettleAtOnce(true)` makes them complete as they start.
// `setDocOutcomes` queues the outcomes of the next `setDoc` calls.

export interface FakeUpload {
  readonly path: string;
  readonly value: string;
  readonly format: string | undefined;
  /** Completes the upload, reporting the object's full path. */
  resolve(): void;
  reject(err: unknown): void;
}

/** Every `uploadString` started, in order. */
export const uploads: FakeUpload[] = [];
let uploadsAtOnce = false;

/** Whether uploads complete as soon as they start (else they wait for the test). */
export function uploadsSettleAtOnce(atOnce: boolean): void {
  uploadsAtOnce = atOnce;
}

export const uploadString = vi.fn(
  (
    reference: FakeStorageRef,
    value: string,
    format?: string,
  ): Promise<{ ref: FakeStorageRef; metadata: { fullPath: string } }> => {
    events.push(`uploadString ${reference.fullPath}`);
    return new Promise((resolve, reject) => {
      const done = () => resolve({ ref: { fullPath: reference.fullPath }, metadata: { fullPath: reference.fullPath } });
      uploads.push({ path: reference.fullPath, value, format, resolve: done, reject });
      if (uploadsAtOnce) done();
    });
  },
);

/** Completes every upload still under way. */
export function settleUploads(): void {
  for (const upload of uploads) upload.resolve();
}

/**
 * The outcomes of the next `setDoc` calls, in order: each made when its call
 * comes (a `deferred` promise holds the write open).
 */
export function setDocOutcomes(...outcomes: (() => Promise<void>)[]): void {
  for (const outcome of outcomes) {
    setDoc.mockImplementationOnce((ref: FakeDocRef) => {
      events.push(`setDoc ${ref.path}`);
      return outcome();
    });
  }
}

/** Forgets the uploads and their mode; `resetFake` leaves these alone. */
export function resetUploads(): void {
  uploadString.mockClear();
  uploads.length = 0;
  uploadsAtOnce = false;
}

// Shortcut writes: generated document ids, updates, deletions and timestamps.

let idsGenerated = 0;

/** The next generated document id: 20 letters and digits, "G0000000000000000001" first after each reset. */
export function generatedId(): string {
  idsGenerated++;
  return `G${String(idsGenerated).padStart(19, '0')}`;
}

export const updateDoc = vi.fn((ref: FakeDocRef, _data: unknown): Promise<void> => {
  events.push(`updateDoc ${ref.path}`);
  return Promise.resolve();
});

export const deleteDoc = vi.fn((ref: FakeDocRef): Promise<void> => {
  events.push(`deleteDoc ${ref.path}`);
  return Promise.resolve();
});

/** A point in time to the millisecond, as the client's Timestamp. */
export class Timestamp {
  constructor(
    readonly seconds: number,
    readonly nanoseconds: number,
  ) {}
  static fromMillis(ms: number): Timestamp {
    const seconds = Math.floor(ms / 1000);
    return new Timestamp(seconds, (ms - seconds * 1000) * 1e6);
  }
  static now(): Timestamp {
    return Timestamp.fromMillis(Date.now());
  }
  toMillis(): number {
    return this.seconds * 1000 + Math.floor(this.nanoseconds / 1e6);
  }
  isEqual(other: Timestamp): boolean {
    return other.seconds === this.seconds && other.nanoseconds === this.nanoseconds;
  }
}

/** Reports an account (or nothing) to every registered observer, as the client does. */
export function emitAuthState(user: FakeUser | null): void {
  auth.currentUser = user;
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
  collection,
  where,
  orderBy,
  query,
  onSnapshot,
  getDoc,
  getStorage,
  ref,
  getDownloadURL,
  updateDoc,
  deleteDoc,
];

/** Forgets calls, observers and one-off behaviours; operations succeed again. */
export function resetFake(): void {
  for (const fake of fakes) fake.mockReset();
  events.length = 0;
  observers.clear();
  auth.currentUser = null;
  listeners.length = 0;
  reads.length = 0;
  downloadUrls.clear();
  idsGenerated = 0;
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
