// Copies one user's board from one cloud backend to another through the
// ordinary client calls, under the destination's own rules: the user
// document (names, settings, category names), every shortcut of the three
// kinds with its fields and its document id (so a second run replaces what
// the first wrote instead of adding to it), and the avatar picture. Then it
// reads every document and the picture back from the destination and checks
// them against what it wrote.
//
// The source is only read. A failure part-way throws a CopyError that says
// how far the copy got; what was already written stays in the destination
// and is replaced by the next run.
//
// Both sides name their own backend module, so a page can hold the embedded
// backend and the Firebase client at once (the facade has one of them).
import type { CloudBackend, FirebaseApp, QuerySnapshot } from '../facade';
import { base64OfBytes } from './base64';

/** One side of a copy: a backend module and a signed-in app of it. */
export interface CloudSide {
  api: CloudBackend;
  app: FirebaseApp;
}

/** The three shortcut collections, one per kind. */
export const SHORTCUT_KINDS = ['links', 'folders', 'archivos'] as const;

export interface CopyProgress {
  /** 'copy' while writing, 'check' while reading back. */
  phase: 'copy' | 'check';
  /** Documents (and the picture) done in this phase, of `total`. */
  done: number;
  total: number;
}

export interface CopyResult {
  /** The user document and the shortcuts written, each checked. */
  documents: number;
  shortcuts: number;
  avatar: boolean;
}

/** A copy that stopped: where, after how many of how many, and why. */
export class CopyError extends Error {
  constructor(
    readonly phase: 'read' | 'copy' | 'check',
    readonly done: number,
    readonly total: number,
    override readonly cause: unknown,
  ) {
    const why = cause instanceof Error ? cause.message : String(cause);
    super(
      `The copy stopped while ${phase === 'read' ? 'reading the board' : phase === 'copy' ? 'writing' : 'checking'} (${done} of ${total} done): ${why}`,
    );
    this.name = 'CopyError';
  }
}

export interface CopyOptions {
  onProgress?: (progress: CopyProgress) => void;
  /** How long a one-time read of a query may wait for the store's answer. */
  readLimitMs?: number;
  /**
   * How long one write or read-back may wait for the destination's answer
   * (Firestore keeps a write of a client that lost its connection waiting,
   * so without a limit a copy cut off would never end).
   */
  stepLimitMs?: number;
  /** How many read-backs may be under way at once (one by default). */
  checksAtOnce?: number;
}

/** Runs `fn` on every item, at most `n` at a time; rejects with the first failure. */
async function eachAtMost<T>(n: number, items: T[], fn: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < items.length) await fn(items[next++] as T);
  };
  await Promise.all(Array.from({ length: Math.min(n, items.length) }, worker));
}

/** `step`, or a rejection once `limitMs` passed without its answer. */
function within<T>(limitMs: number, step: Promise<T>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(
      () => reject(new Error(`the cloud did not answer within ${Math.round(limitMs / 1000)} s`)),
      limitMs,
    );
  });
  return Promise.race([step, late]).finally(() => clearTimeout(timer));
}

type Data = Record<string, unknown>;

interface Plan {
  user: Data;
  shortcuts: { kind: string; id: string; data: Data }[];
  avatar: { from: string; to: string } | null;
}

/** A stored picture's bytes, read through the side's own storage client. */
async function pictureBytes(side: CloudSide, path: string): Promise<Uint8Array> {
  return new Uint8Array(await side.api.getBytes(side.api.ref(side.api.getStorage(side.app), path)));
}

function uidOf(side: CloudSide, which: string): string {
  const uid = side.api.getAuth(side.app).currentUser?.uid;
  if (!uid) throw new Error(`nobody is signed in on the ${which}`);
  return uid;
}

interface TimestampLike {
  seconds: number;
  nanoseconds: number;
  toMillis(): number;
}

function isTimestamp(v: unknown): v is TimestampLike {
  return (
    typeof v === 'object' &&
    v !== null &&
    typeof (v as TimestampLike).seconds === 'number' &&
    typeof (v as TimestampLike).nanoseconds === 'number' &&
    typeof (v as TimestampLike).toMillis === 'function'
  );
}

/** A stored value in the destination backend's own types (its Timestamp). */
function carry(value: unknown, to: CloudBackend): unknown {
  if (isTimestamp(value)) return new to.Timestamp(value.seconds, value.nanoseconds);
  if (Array.isArray(value)) return value.map((v) => carry(v, to));
  if (typeof value === 'object' && value !== null) {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, carry(v, to)]));
  }
  return value;
}

/** Whether two stored values are the same, whichever backend each came from. */
export function sameValue(a: unknown, b: unknown): boolean {
  if (isTimestamp(a) || isTimestamp(b)) {
    return isTimestamp(a) && isTimestamp(b) && a.seconds === b.seconds && a.nanoseconds === b.nanoseconds;
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((v, i) => sameValue(v, b[i]));
  }
  if (typeof a === 'object' && a !== null && typeof b === 'object' && b !== null) {
    const ka = Object.keys(a).sort();
    const kb = Object.keys(b).sort();
    return ka.length === kb.length && ka.every((k, i) => k === kb[i] && sameValue((a as Data)[k], (b as Data)[k]));
  }
  return a === b;
}

/** A query's documents, read once from the store (not from a cache). */
function readQuery(side: CloudSide, kind: string, uid: string, limitMs: number): Promise<{ id: string; data: Data }[]> {
  const { api, app } = side;
  const db = api.getFirestore(app);
  const q = api.query(api.collection(db, kind), api.where('id_user', '==', uid));
  return new Promise((resolve, reject) => {
    let stop: (() => void) | null = null;
    let settled = false;
    const finish = (fn: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      fn();
      // The first answer can come inside onSnapshot itself.
      queueMicrotask(() => stop?.());
    };
    const timer = setTimeout(
      () => finish(() => reject(new Error(`the ${kind} could not be read: the store does not answer`))),
      limitMs,
    );
    // With metadata changes: a first answer from a client's cache is
    // followed by the server's even when the documents are the same.
    stop = api.onSnapshot(
      q,
      { includeMetadataChanges: true },
      (snap: QuerySnapshot) => {
        if ((snap.metadata as { fromCache?: boolean } | undefined)?.fromCache) return;
        finish(() => resolve(snap.docs.map((d) => ({ id: d.id, data: d.data() as Data }))));
      },
      (error: Error) => finish(() => reject(error)),
    );
    if (settled) stop();
  });
}

/** The path the avatar takes in the destination: the same number after the new uid. */
export function avatarPathFor(path: string, fromUid: string, toUid: string): string {
  const prefix = `users/${fromUid}`;
  const n = path.startsWith(prefix) ? path.slice(prefix.length) : '';
  return `users/${toUid}${/^\d{1,2}$/.test(n) ? n : '0'}`;
}

async function readPlan(source: CloudSide, fromUid: string, toUid: string, limitMs: number): Promise<Plan> {
  const { api, app } = source;
  const snap = await api.getDoc(api.doc(api.getFirestore(app), 'users', fromUid));
  if (!snap.exists()) throw new Error('the board has no user document');
  const user = { ...(snap.data() as Data) };
  const shortcuts: Plan['shortcuts'] = [];
  for (const kind of SHORTCUT_KINDS) {
    // In the order of their ids: a copy always goes the same way.
    const docs = (await readQuery(source, kind, fromUid, limitMs)).sort((a, b) =>
      a.id < b.id ? -1 : a.id > b.id ? 1 : 0,
    );
    for (const { id, data } of docs) {
      shortcuts.push({ kind, id, data: { ...data, id_user: toUid } });
    }
  }
  let avatar: Plan['avatar'] = null;
  if (typeof user.avatar === 'string' && user.avatar !== '') {
    avatar = { from: user.avatar, to: avatarPathFor(user.avatar, fromUid, toUid) };
    user.avatar = avatar.to;
  }
  return { user, shortcuts, avatar };
}

/**
 * Copies the board of the account signed in on `source` into the account
 * signed in on `destination`, then checks it there. Resolves once every
 * document and the picture read back as written; throws a CopyError
 * otherwise.
 */
export async function copyBoard(
  source: CloudSide,
  destination: CloudSide,
  options: CopyOptions = {},
): Promise<CopyResult> {
  const report = options.onProgress ?? (() => {});
  const limitMs = options.readLimitMs ?? 60000;
  const stepMs = options.stepLimitMs ?? 30000;

  let plan: Plan;
  let toUid: string;
  let pictureBase64 = '';
  try {
    const fromUid = uidOf(source, 'source');
    toUid = uidOf(destination, 'destination');
    plan = await readPlan(source, fromUid, toUid, limitMs);
    if (plan.avatar) {
      pictureBase64 = base64OfBytes(await pictureBytes(source, plan.avatar.from));
    }
  } catch (cause) {
    throw new CopyError('read', 0, 0, cause);
  }

  const { api, app } = destination;
  const db = api.getFirestore(app);
  const total = 1 + plan.shortcuts.length + (plan.avatar ? 1 : 0);
  const userRef = api.doc(db, 'users', toUid);
  const written: { ref: ReturnType<typeof api.doc>; data: Data }[] = [];
  let done = 0;
  report({ phase: 'copy', done, total });
  try {
    // The picture first and the user document last: the document never
    // points to a picture that is not there, and a board whose user
    // document arrived is whole.
    if (plan.avatar) {
      await within(stepMs, api.uploadString(api.ref(api.getStorage(app), plan.avatar.to), pictureBase64, 'base64'));
      report({ phase: 'copy', done: ++done, total });
    }
    for (const s of plan.shortcuts) {
      const ref = api.doc(db, s.kind, s.id);
      await within(stepMs, api.setDoc(ref, carry(s.data, api) as Data));
      written.push({ ref, data: s.data });
      report({ phase: 'copy', done: ++done, total });
    }
    await within(stepMs, api.setDoc(userRef, carry(plan.user, api) as Data));
    written.push({ ref: userRef, data: plan.user });
    report({ phase: 'copy', done: ++done, total });
  } catch (cause) {
    throw new CopyError('copy', done, total, cause);
  }

  let checked = 0;
  report({ phase: 'check', done: checked, total });
  try {
    // The reads are independent: several may be under way. Once one
    // failed, the others report nothing more.
    let failed = false;
    await eachAtMost(options.checksAtOnce ?? 1, written, async (w) => {
      if (failed) return;
      try {
        const snap = await within(stepMs, api.getDoc(w.ref));
        // A client that lost its connection answers from what it holds itself.
        if (snap.metadata.fromCache) throw new Error(`${w.ref.path} could not be read back from the cloud`);
        if (!snap.exists()) throw new Error(`${w.ref.path} is not in the destination`);
        if (!sameValue(snap.data(), w.data))
          throw new Error(`${w.ref.path} reads back different from what was written`);
      } catch (e) {
        failed = true;
        throw e;
      }
      if (!failed) report({ phase: 'check', done: ++checked, total });
    });
    if (plan.avatar) {
      if (base64OfBytes(await within(stepMs, pictureBytes(destination, plan.avatar.to))) !== pictureBase64) {
        throw new Error('the avatar picture reads back different from what was written');
      }
      report({ phase: 'check', done: ++checked, total });
    }
  } catch (cause) {
    throw new CopyError('check', checked, total, cause);
  }
  return { documents: written.length, shortcuts: plan.shortcuts.length, avatar: plan.avatar !== null };
}
