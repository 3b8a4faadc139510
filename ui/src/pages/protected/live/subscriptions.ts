// The dashboard's live subscriptions: each starts one `onSnapshot` and hands
// the whole current result to its callback on every notification, as a plain
// list (never patched). Each returns the subscription's cancel handle.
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
  return snapshot.docs.map((d) => ({ ...(d.data() as T), uid: d.id }));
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
  return watchQuery(q, (snapshot) => deliver(fieldsWithIdOf<Shortcut>(snapshot)));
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
