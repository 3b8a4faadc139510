// The dashboard's live subscriptions: each starts one `onSnapshot` and hands
// the whole current result to its callback on every notification, as a new
// plain list (never patched). A document that did not change keeps its plain
// object from the list before, so that what is drawn from it is not drawn
// again. Each returns the subscription's cancel handle.
//
// A subscription the store refuses (a missing index, access denied) ends with
// one console line and delivers nothing more; its list keeps its last value.
import {
  collection,
  doc,
  onSnapshot,
  orderBy,
  query,
  where,
  type DocumentSnapshot,
  type Firestore,
  type Query,
  type QueryDocumentSnapshot,
  type QuerySnapshot,
  type Unsubscribe,
} from '../../../cloud/facade';
import { logCloudError } from '../../../utils/cloudError';
import type { ActiveTemplate, KindName, Shortcut, TemplateDocument } from '../model';

function logRefusal(err: unknown): void {
  logCloudError(err);
}

/** Every delivered document's fields, in delivery order. */
export function fieldsOf<T>(snapshot: QuerySnapshot): T[] {
  return snapshot.docs.map((d) => d.data() as T);
}

/** Every delivered document's fields plus `uid`, its document id, in delivery order. */
export function fieldsWithIdOf<T>(snapshot: QuerySnapshot): (T & { uid: string })[] {
  return snapshot.docs.map((d) => withId<T>(d));
}

function withId<T>(d: QueryDocumentSnapshot): T & { uid: string } {
  return { ...(d.data() as T), uid: d.id };
}

/** Whether two values read from documents are equal: plain objects and arrays by content, others by isEqual. */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    return a.every((v, i) => sameValue(v, b[i]));
  }
  const proto = Object.getPrototypeOf(a) as unknown;
  if (proto !== Object.getPrototypeOf(b)) return false;
  if (proto !== Object.prototype && proto !== null) {
    const isEqual = (a as { isEqual?: unknown }).isEqual;
    return typeof isEqual === 'function' && (isEqual as (o: unknown) => boolean).call(a, b);
  }
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => Object.prototype.hasOwnProperty.call(b, k) && sameValue((a as never)[k], (b as never)[k]));
}

/**
 * The plain objects of one subscription's deliveries, each made by `plain`:
 * a document delivered with the same snapshot object as before, or with data
 * equal to its last, gets its object from the delivery before.
 */
export function keptPlainObjects<T>(plain: (d: QueryDocumentSnapshot) => T): (snapshot: QuerySnapshot) => T[] {
  // Entries are updated in place, so that a delivery allocates little more than its list.
  const kept = new Map<string, { doc: QueryDocumentSnapshot; value: T; round: number }>();
  let round = 0;
  return (snapshot) => {
    round++;
    const list = snapshot.docs.map((d) => {
      let entry = kept.get(d.id);
      if (!entry) {
        entry = { doc: d, value: plain(d), round };
        kept.set(d.id, entry);
      } else if (entry.doc !== d) {
        const value = plain(d);
        if (!sameValue(entry.value, value)) entry.value = value;
        entry.doc = d;
      }
      entry.round = round;
      return entry.value;
    });
    if (kept.size !== list.length) for (const [id, entry] of kept) if (entry.round !== round) kept.delete(id);
    return list;
  };
}

function watchQuery(q: Query, deliver: (snapshot: QuerySnapshot) => void): Unsubscribe {
  return onSnapshot(q, deliver, logRefusal);
}

/**
 * The user document `users`/uid, on every notification (also when it does
 * not exist). `refused` learns of a refusal, after its console line.
 */
export function watchUserDocument(
  db: Firestore,
  uid: string,
  deliver: (snapshot: DocumentSnapshot) => void,
  refused: (err: unknown) => void = () => {},
): Unsubscribe {
  return onSnapshot(doc(db, 'users', uid), deliver, (err: unknown) => {
    logRefusal(err);
    refused(err);
  });
}

/** The account's shortcuts of one kind, newest first (ties by document id, descending). */
export function watchShortcuts(
  db: Firestore,
  kind: KindName,
  uid: string,
  deliver: (list: Shortcut[]) => void,
): Unsubscribe {
  const q = query(collection(db, kind), where('id_user', '==', uid), orderBy('edit_date', 'desc'));
  const plain = keptPlainObjects((d) => withId<Shortcut>(d));
  return watchQuery(q, (snapshot) => deliver(plain(snapshot)));
}

/** The premium templates (`type` other than 0), by `type` ascending. */
export function watchPremiumTemplates(db: Firestore, deliver: (list: TemplateDocument[]) => void): Unsubscribe {
  const q = query(collection(db, 'templates'), where('type', '!=', 0));
  return watchQuery(q, (snapshot) => deliver(fieldsOf<TemplateDocument>(snapshot)));
}

/** The active templates (`type` 0), by document id. */
export function watchActiveTemplates(db: Firestore, deliver: (list: ActiveTemplate[]) => void): Unsubscribe {
  const q = query(collection(db, 'templates'), where('type', '==', 0));
  return watchQuery(q, (snapshot) => deliver(fieldsWithIdOf<TemplateDocument>(snapshot)));
}
