// Documents, queries and live subscriptions over the embedded backend.
// Paths are "collection/id": the embedded backend has no sub-collections.
import { clientOf, getApp, type FirebaseApp } from './app';
import { applyChanges, type ChangedDoc } from './changes';
import type { Client } from './client';
import { FirebaseError, invalidArgument } from './errors';
import type { HostEvent } from './transport';
import { fromRestFields, toRestFields, toRestValue, type DocumentData, type RestFields } from './values';

export type { DocumentData };
export type Unsubscribe = () => void;
export type WhereFilterOp = '==' | '!=';
export type OrderByDirection = 'asc' | 'desc';

export interface SetOptions {
  merge?: boolean;
}

export class Firestore {
  readonly type = 'firestore';
  constructor(
    readonly app: FirebaseApp,
    readonly _client: Client,
  ) {}
  toJSON(): object {
    return { app: this.app.name };
  }
}

const stores = new WeakMap<FirebaseApp, Firestore>();

export function getFirestore(app: FirebaseApp = getApp()): Firestore {
  let store = stores.get(app);
  if (!store) {
    store = new Firestore(app, clientOf(app));
    stores.set(app, store);
  }
  return store;
}

interface Filter {
  field: string;
  op: WhereFilterOp;
  value: unknown;
}

interface Order {
  field: string;
  direction: OrderByDirection;
}

export class Query<T = DocumentData> {
  readonly type: 'query' | 'collection' = 'query';
  /** For type inference of converters; never set. */
  declare readonly _phantom?: T;
  constructor(
    readonly firestore: Firestore,
    readonly _collection: string,
    readonly _filter: Filter | undefined,
    readonly _order: Order | undefined,
  ) {}
}

export class CollectionReference<T = DocumentData> extends Query<T> {
  override readonly type = 'collection';
  readonly parent = null;
  constructor(firestore: Firestore, collectionId: string) {
    super(firestore, collectionId, undefined, undefined);
  }
  get id(): string {
    return this._collection;
  }
  get path(): string {
    return this._collection;
  }
}

export class DocumentReference<T = DocumentData> {
  readonly type = 'document';
  declare readonly _phantom?: T;
  constructor(
    readonly firestore: Firestore,
    readonly _collection: string,
    readonly id: string,
  ) {}
  get path(): string {
    return `${this._collection}/${this.id}`;
  }
  get parent(): CollectionReference<T> {
    return new CollectionReference<T>(this.firestore, this._collection);
  }
}

const ID_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';

/** A new document id: 20 characters from A-Z, a-z, 0-9, drawn without bias from a CSPRNG. */
export function autoId(): string {
  // 62 * 4 = 248: bytes from 248 up would favour the first letters, so they are drawn again.
  const limit = 248;
  let id = '';
  while (id.length < 20) {
    const bytes = new Uint8Array(40);
    crypto.getRandomValues(bytes);
    for (const b of bytes) {
      if (b < limit && id.length < 20) id += ID_ALPHABET[b % 62];
    }
  }
  return id;
}

function segments(path: string, more: string[]): string[] {
  const all = [path, ...more];
  for (const p of all)
    if (typeof p !== 'string')
      throw invalidArgument('Function doc()/collection() expects path segments of type string');
  // Slashes only separate segments; empty segments are dropped.
  return all
    .join('/')
    .split('/')
    .filter((s) => s.length > 0);
}

function asStore(value: unknown, fn: string): Firestore {
  if (value instanceof Firestore) return value;
  throw invalidArgument(`Function ${fn}() expects a Firestore instance or a reference as its first argument`);
}

export function collection(parent: Firestore, path: string, ...pathSegments: string[]): CollectionReference {
  const store = asStore(parent, 'collection');
  const parts = segments(path, pathSegments);
  if (parts.length % 2 !== 1) {
    throw invalidArgument(
      `Invalid collection reference. Collection references must have an odd number of segments, but ${parts.join('/')} has ${parts.length}.`,
    );
  }
  if (parts.length !== 1) throw invalidArgument(`The local backend has no sub-collections: ${parts.join('/')}`);
  return new CollectionReference(store, parts[0]);
}

export function doc(parent: Firestore, path: string, ...pathSegments: string[]): DocumentReference;
export function doc<T>(parent: CollectionReference<T>, path?: string, ...pathSegments: string[]): DocumentReference<T>;
export function doc(
  parent: Firestore | CollectionReference,
  path?: string,
  ...pathSegments: string[]
): DocumentReference {
  let store: Firestore;
  let parts: string[];
  if (parent instanceof CollectionReference) {
    store = parent.firestore;
    parts = [parent._collection, ...(path === undefined ? [autoId()] : segments(path, pathSegments))];
  } else {
    store = asStore(parent, 'doc');
    if (path === undefined)
      throw invalidArgument('Function doc() requires a path when its first argument is a Firestore instance');
    parts = segments(path, pathSegments);
  }
  if (parts.length % 2 !== 0) {
    throw invalidArgument(
      `Invalid document reference. Document references must have an even number of segments, but ${parts.join('/')} has ${parts.length}.`,
    );
  }
  if (parts.length !== 2) throw invalidArgument(`The local backend has no sub-collections: ${parts.join('/')}`);
  return new DocumentReference(store, parts[0], parts[1]);
}

export class QueryConstraint {
  constructor(
    readonly type: 'where' | 'orderBy',
    readonly _filter?: Filter,
    readonly _order?: Order,
  ) {}
}

export type QueryFieldFilterConstraint = QueryConstraint;
export type QueryOrderByConstraint = QueryConstraint;

export function where(fieldPath: string, opStr: WhereFilterOp, value: unknown): QueryFieldFilterConstraint {
  if (opStr !== '==' && opStr !== '!=')
    throw invalidArgument(`The local backend supports the filters "==" and "!=", not "${String(opStr)}"`);
  if (typeof fieldPath !== 'string' || fieldPath === '')
    throw invalidArgument('Function where() requires a non-empty field path');
  return new QueryConstraint('where', { field: fieldPath, op: opStr, value });
}

export function orderBy(fieldPath: string, directionStr: OrderByDirection = 'asc'): QueryOrderByConstraint {
  if (directionStr !== 'asc' && directionStr !== 'desc')
    throw invalidArgument(`Invalid direction "${String(directionStr)}"`);
  if (typeof fieldPath !== 'string' || fieldPath === '')
    throw invalidArgument('Function orderBy() requires a non-empty field path');
  return new QueryConstraint('orderBy', undefined, { field: fieldPath, direction: directionStr });
}

export function query<T>(q: Query<T>, ...constraints: QueryConstraint[]): Query<T> {
  if (!(q instanceof Query)) throw invalidArgument('Function query() expects a collection reference or a query');
  let filter = q._filter;
  let order = q._order;
  for (const c of constraints) {
    if (c.type === 'where' && c._filter) {
      if (filter) throw invalidArgument('The local backend supports one where() per query');
      filter = c._filter;
    } else if (c.type === 'orderBy' && c._order) {
      if (order) throw invalidArgument('The local backend supports one orderBy() per query');
      order = c._order;
    }
  }
  return new Query<T>(q.firestore, q._collection, filter, order);
}

export interface SnapshotMetadata {
  readonly hasPendingWrites: boolean;
  readonly fromCache: boolean;
}

const METADATA: SnapshotMetadata = Object.freeze({ hasPendingWrites: false, fromCache: false });

function getField(data: DocumentData | undefined, fieldPath: string): unknown {
  let v: unknown = data;
  for (const part of fieldPath.split('.')) {
    if (typeof v !== 'object' || v === null) return undefined;
    v = (v as DocumentData)[part];
  }
  return v;
}

export class DocumentSnapshot<T = DocumentData> {
  readonly metadata = METADATA;
  constructor(
    readonly ref: DocumentReference<T>,
    private readonly fields: RestFields | undefined,
  ) {}
  get id(): string {
    return this.ref.id;
  }
  exists(): boolean {
    return this.fields !== undefined;
  }
  /** The fields as the backend sent them (for the checks of this backend). */
  get _restFields(): RestFields | undefined {
    return this.fields;
  }
  /** A fresh copy of the document's data each time, or undefined when it does not exist. */
  data(): T | undefined {
    return this.fields === undefined ? undefined : (fromRestFields(this.fields) as T);
  }
  get(fieldPath: string): unknown {
    return getField(this.data() as DocumentData | undefined, fieldPath);
  }
}

export class QueryDocumentSnapshot<T = DocumentData> extends DocumentSnapshot<T> {
  constructor(ref: DocumentReference<T>, fields: RestFields) {
    super(ref, fields);
  }
  override data(): T {
    return super.data() as T;
  }
}

export class QuerySnapshot<T = DocumentData> {
  readonly metadata = METADATA;
  constructor(
    readonly query: Query<T>,
    readonly docs: QueryDocumentSnapshot<T>[],
  ) {}
  get size(): number {
    return this.docs.length;
  }
  get empty(): boolean {
    return this.docs.length === 0;
  }
  forEach(callback: (result: QueryDocumentSnapshot<T>) => void, thisArg?: unknown): void {
    this.docs.forEach((d) => callback.call(thisArg, d));
  }
}

function assertRef(ref: unknown, fn: string): DocumentReference {
  if (ref instanceof DocumentReference) return ref;
  throw invalidArgument(`Function ${fn}() expects a DocumentReference`);
}

export async function getDoc<T>(reference: DocumentReference<T>): Promise<DocumentSnapshot<T>> {
  const ref = assertRef(reference, 'getDoc') as DocumentReference<T>;
  const value = (await ref.firestore._client.request('store.get', { path: ref.path })) as {
    exists?: boolean;
    fields?: RestFields;
  } | null;
  return new DocumentSnapshot<T>(ref, value && value.exists ? (value.fields ?? {}) : undefined);
}

export async function setDoc<T>(reference: DocumentReference<T>, data: T, options?: SetOptions): Promise<void> {
  const ref = assertRef(reference, 'setDoc');
  const fields = toRestFields(data as DocumentData);
  await ref.firestore._client.request('store.set', { path: ref.path, fields, merge: options?.merge === true });
}

/**
 * Changes the given top-level fields of an existing document; every other
 * field stays, and a map given replaces the stored map whole. Fails with
 * "not-found" when the document does not exist, so that a change never
 * brings back a document deleted meanwhile. Field paths with dots are not
 * supported: give the top-level field.
 */
export async function updateDoc<T>(reference: DocumentReference<T>, data: Partial<T>): Promise<void> {
  const ref = assertRef(reference, 'updateDoc');
  if (typeof data !== 'object' || data === null || Array.isArray(data))
    throw invalidArgument('Function updateDoc() expects an object of fields');
  for (const field of Object.keys(data)) {
    if (field === '' || field.includes('.'))
      throw invalidArgument(`Function updateDoc() takes top-level field names here, not "${field}"`);
  }
  const fields = toRestFields(data as DocumentData);
  await ref.firestore._client.request('store.set', { path: ref.path, fields, mustExist: true });
}

export async function deleteDoc<T>(reference: DocumentReference<T>): Promise<void> {
  const ref = assertRef(reference, 'deleteDoc');
  await ref.firestore._client.request('store.delete', { path: ref.path });
}

/** The most writes one batch takes, as the document store's. */
const MAX_BATCH_WRITES = 500;

/** Writes committed together, all or none, as the cloud client's write batch. */
export class WriteBatch {
  private readonly writes: Record<string, unknown>[] = [];
  private committed = false;
  constructor(private readonly firestore: Firestore) {}

  set<T>(reference: DocumentReference<T>, data: T, options?: SetOptions): WriteBatch {
    const ref = this.take(reference, 'WriteBatch.set');
    const fields = toRestFields(data as DocumentData);
    this.writes.push(options?.merge === true ? { path: ref.path, fields, merge: true } : { path: ref.path, fields });
    return this;
  }

  delete<T>(reference: DocumentReference<T>): WriteBatch {
    this.writes.push({ path: this.take(reference, 'WriteBatch.delete').path, delete: true });
    return this;
  }

  async commit(): Promise<void> {
    this.open();
    this.committed = true;
    if (this.writes.length === 0) return;
    await this.firestore._client.request('store.commit', { writes: this.writes });
  }

  private take<T>(reference: DocumentReference<T>, fn: string): DocumentReference {
    this.open();
    const ref = assertRef(reference, fn);
    if (ref.firestore !== this.firestore)
      throw invalidArgument(`Function ${fn}() takes references of its own Firestore`);
    if (this.writes.length >= MAX_BATCH_WRITES) throw invalidArgument('A write batch takes at most 500 writes');
    return ref;
  }

  private open(): void {
    if (this.committed) {
      throw new FirebaseError(
        'failed-precondition',
        'A write batch can no longer be used after commit() has been called.',
      );
    }
  }
}

export function writeBatch(firestore: Firestore): WriteBatch {
  return new WriteBatch(firestore);
}

export interface SnapshotListenOptions {
  readonly includeMetadataChanges?: boolean;
}

interface Observer<S> {
  next?: (snapshot: S) => void;
  error?: (error: FirebaseError) => void;
  complete?: () => void;
}

type SnapshotArgs = [unknown, ...unknown[]];

function parseObserver<S>(args: SnapshotArgs): Observer<S> {
  let i = 0;
  // An options object may come first.
  if (
    typeof args[0] === 'object' &&
    args[0] !== null &&
    !('next' in args[0]) &&
    !('error' in args[0]) &&
    typeof args[1] !== 'undefined'
  )
    i = 1;
  const first = args[i];
  if (typeof first === 'function') {
    return {
      next: first as (s: S) => void,
      error: args[i + 1] as ((e: FirebaseError) => void) | undefined,
      complete: args[i + 2] as (() => void) | undefined,
    };
  }
  if (typeof first === 'object' && first !== null) return first as Observer<S>;
  throw invalidArgument('Function onSnapshot() requires a callback or an observer');
}

/**
 * Whether a query result kept from changes is compared with a fresh whole
 * result of the same query after every change: in development builds (not
 * under the unit tests, which turn it on where they test it).
 */
export const keptResultsChecked = { enabled: import.meta.env.DEV && import.meta.env.MODE !== 'test' };

/**
 * Asks the backend for a whole result of the query `args` names, once, and
 * logs a console error when it differs from `kept()` at its arrival (the
 * backend delivers in commit order, so by then `kept()` has every change
 * committed before it).
 */
function checkKeptResult(client: Client, args: Record<string, unknown>, kept: () => readonly QueryDocumentSnapshot[]) {
  const sub = client.openSubscription((event: HostEvent) => {
    client.closeSubscription(sub);
    if (event.event !== 'snapshot') return;
    client.fireAndForget('store.unlisten', { sub });
    const fresh = (event.docs as { id: string; fields?: RestFields }[] | undefined) ?? [];
    const held = kept();
    const same =
      fresh.length === held.length &&
      fresh.every(
        (d, i) => d.id === held[i].id && JSON.stringify(d.fields ?? {}) === JSON.stringify(held[i]._restFields),
      );
    if (!same) console.error(`A result of ${String(args.collection)} kept from changes differs from a fresh one`);
  });
  client.request('store.listenQuery', { ...args, sub, changes: false }).catch(() => client.closeSubscription(sub));
}

function deliver<A>(fn: ((a: A) => void) | undefined, arg: A): void {
  if (!fn) return;
  try {
    fn(arg);
  } catch (err) {
    console.error('Error in a snapshot listener', err);
  }
}

export function onSnapshot<T>(
  reference: DocumentReference<T>,
  ...rest: [((s: DocumentSnapshot<T>) => void) | Observer<DocumentSnapshot<T>> | SnapshotListenOptions, ...unknown[]]
): Unsubscribe;
export function onSnapshot<T>(
  reference: Query<T>,
  ...rest: [((s: QuerySnapshot<T>) => void) | Observer<QuerySnapshot<T>> | SnapshotListenOptions, ...unknown[]]
): Unsubscribe;
export function onSnapshot(reference: DocumentReference | Query, ...rest: [unknown, ...unknown[]]): Unsubscribe {
  const isDoc = reference instanceof DocumentReference;
  if (!isDoc && !(reference instanceof Query))
    throw invalidArgument('Function onSnapshot() expects a DocumentReference or a Query');
  const observer = parseObserver<DocumentSnapshot | QuerySnapshot>(rest);
  const client = reference.firestore._client;
  let cancelled = false;
  let listening = false;

  const onError = (error: FirebaseError) => {
    if (cancelled) return;
    cancelled = true;
    client.closeSubscription(sub);
    if (observer.error) deliver(observer.error, error);
    else console.error('Uncaught error in a snapshot listener:', error.code, error.message);
  };

  // A query's result as last delivered: after the first snapshot the
  // backend sends only what changed, and the snapshot objects (with their
  // converted data) of the documents that did not change are kept.
  let held: QueryDocumentSnapshot[] = [];
  const snapshotOf = (d: { id: string; fields?: RestFields }) =>
    new QueryDocumentSnapshot(new DocumentReference(reference.firestore, reference._collection, d.id), d.fields ?? {});

  const sub = client.openSubscription((event: HostEvent) => {
    if (cancelled) return;
    if (event.event === 'snapshotError') {
      const e = (event.error ?? {}) as { code?: string; message?: string };
      onError(new FirebaseError(String(e.code ?? 'internal'), String(e.message ?? 'The subscription failed')));
      return;
    }
    if (isDoc) {
      if (event.event !== 'snapshot') return;
      const fields = event.exists ? ((event.fields as RestFields | undefined) ?? {}) : undefined;
      deliver(observer.next, new DocumentSnapshot(reference, fields));
      return;
    }
    if (event.event === 'snapshot') {
      held = ((event.docs as { id: string; fields?: RestFields }[] | undefined) ?? []).map(snapshotOf);
    } else if (event.event === 'snapshotChanges') {
      try {
        held = applyChanges(held, event.changes, (d: ChangedDoc) => snapshotOf(d));
      } catch (err) {
        onError(new FirebaseError('internal', err instanceof Error ? err.message : String(err)));
        return;
      }
      if (keptResultsChecked.enabled) checkKeptResult(client, args, () => held);
    } else {
      return;
    }
    deliver(observer.next, new QuerySnapshot(reference, held.slice()));
  });

  let args: Record<string, unknown>;
  try {
    if (isDoc) {
      args = { sub, path: reference.path };
    } else {
      args = { sub, collection: reference._collection, changes: true };
      if (reference._filter) {
        const { field, op, value } = reference._filter;
        args.where = { field, op, value: toRestValue(value) };
      }
      if (reference._order) args.orderBy = { ...reference._order };
    }
  } catch (err) {
    client.closeSubscription(sub);
    throw err;
  }

  const method = isDoc ? 'store.listenDoc' : 'store.listenQuery';
  client.request(method, args).then(
    () => {
      listening = true;
      if (cancelled) client.fireAndForget('store.unlisten', { sub });
    },
    (err: unknown) => onError(err instanceof FirebaseError ? err : new FirebaseError('internal', String(err))),
  );

  return () => {
    if (cancelled) return;
    cancelled = true;
    client.closeSubscription(sub);
    if (listening) client.fireAndForget('store.unlisten', { sub });
  };
}

export { FirebaseError as FirestoreError };
