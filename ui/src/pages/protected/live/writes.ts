// Every write the dashboard makes to the cloud, beside the live reads that
// bring their results back (subscriptions.ts): nothing on screen is changed
// by a write itself. Each operation answers a promise that settles when the
// store has confirmed the write or refused it; a call the client refuses at
// once (a malformed path) is a refused promise too, so callers handle one
// outcome.
import {
  collection,
  deleteDoc,
  doc,
  ref,
  setDoc,
  Timestamp,
  updateDoc,
  uploadString,
  type Firestore,
} from '../../../cloud/facade';
import { cloudStorage } from '../../../cloud/client';
import { startingUserDocument } from '../../../utils/startingUserDocument';
import type { KindName } from '../model';

/** Runs `write`, turning an error thrown before the write started into a refused promise. */
function attempt<T>(write: () => Promise<T>): Promise<T> {
  try {
    return write();
  } catch (err) {
    return Promise.reject(err as Error);
  }
}

/** A new shortcut document, all six fields; label and address exactly as given. */
export function newShortcut(label: string, url: string, slot: number, uid: string, nowMs: number) {
  return { edit_date: Timestamp.fromMillis(nowMs), icon: '', id_folder: slot, id_user: uid, label, url };
}

/** The change an edit writes: the three fields it renews; the others stay. */
export function shortcutChange(label: string, url: string, nowMs: number) {
  return { edit_date: Timestamp.fromMillis(nowMs), label, url };
}

/** Creates a shortcut of `kind` under `slot`, with a generated document id. */
export function createShortcut(
  db: Firestore,
  kind: KindName,
  shortcut: { label: string; url: string; slot: number; uid: string },
): Promise<void> {
  const data = newShortcut(shortcut.label, shortcut.url, shortcut.slot, shortcut.uid, Date.now());
  return attempt(() => setDoc(doc(collection(db, kind)), data));
}

/**
 * Changes a shortcut's label and address as an update of the existing
 * document, so that a shortcut deleted meanwhile elsewhere is never brought
 * back as a stray document.
 */
export function changeShortcut(db: Firestore, kind: KindName, id: string, label: string, url: string): Promise<void> {
  return attempt(() => updateDoc(doc(db, kind, id), shortcutChange(label, url, Date.now())));
}

/** Deletes a shortcut. */
export function deleteShortcut(db: Firestore, kind: KindName, id: string): Promise<void> {
  return attempt(() => deleteDoc(doc(db, kind, id)));
}

/** Renames one category slot: a merge write of `categorias` holding that key alone. */
export function renameCategory(db: Firestore, uid: string, slot: string, name: string): Promise<void> {
  return attempt(() => setDoc(doc(db, 'users', uid), { categorias: { [slot]: name } }, { merge: true }));
}

/** Writes the settings fields given, merged into `settings`. */
export function writeSettings(
  db: Firestore,
  uid: string,
  settings: { current_template?: string; lang: string },
): Promise<void> {
  return attempt(() => setDoc(doc(db, 'users', uid), { settings }, { merge: true }));
}

/** Writes profile fields (`nombre`, `apellido`, `avatar`) merged into the user document. */
export function writeProfile(db: Firestore, uid: string, fields: Record<string, string>): Promise<void> {
  return attempt(() => setDoc(doc(db, 'users', uid), fields, { merge: true }));
}

/** Uploads an avatar picture (base64) to "users/" + uid + `n`; answers the stored object's full path. */
export function uploadAvatar(uid: string, n: number, base64: string): Promise<string> {
  return attempt(() => uploadString(ref(cloudStorage(), `users/${uid}${n}`), base64, 'base64')).then(
    (uploaded) => uploaded.ref.fullPath,
  );
}

/** Writes the starting user document whole, for an account that has none. */
export function writeStartingUserDocument(db: Firestore, uid: string, lang: string): Promise<void> {
  return attempt(() => setDoc(doc(db, 'users', uid), startingUserDocument('', '', lang)));
}
