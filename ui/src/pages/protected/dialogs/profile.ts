// The profile column of the settings dialog: choosing an avatar picture and
// saving the profile.
//
// A chosen picture is held, as base64, in the dashboard's
// `avatarUploadBase64` until a profile save that carried it has completed;
// its preview goes straight into the image element (React never sets that
// image's picture, the avatar lookup does too). A file that cannot become an
// avatar (unreadable, larger than the host reads, empty, not a picture) is
// refused with one console line and changes nothing: a picture pending
// before stays pending and shown.
//
// A profile save uploads the pending picture first, under "users/" + uid + n
// (n drawn from 0 to 99), and then makes one merge write of the names typed
// and the uploaded path; without a picture it writes the names typed alone,
// and with neither it does nothing. Failures are logged and change nothing.
import { doc, ref, setDoc, uploadString } from '../../../cloud/facade';
import { cloudStorage } from '../../../cloud/client';
import { readFileBytes, showOpenDialog } from '../../../host';
import type { DashboardHandle } from '../model';

type CloudError = { code?: unknown; message?: unknown };

function logError(err: unknown): void {
  const e = err as CloudError | null;
  console.log('Error', e?.code, e?.message);
}

/** Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) of `bytes`. */
export function bytesToBase64(bytes: Uint8Array): string {
  const native = (bytes as unknown as { toBase64?: () => string }).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  const chunks: string[] = [];
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) {
    chunks.push(String.fromCharCode(...bytes.subarray(i, i + step)));
  }
  return btoa(chunks.join(''));
}

function startsWith(bytes: Uint8Array, prefix: number[], at = 0): boolean {
  if (bytes.length < at + prefix.length) return false;
  return prefix.every((b, i) => bytes[at + i] === b);
}

function ascii(text: string): number[] {
  return [...text].map((c) => c.charCodeAt(0));
}

/**
 * Whether `bytes` begin as a picture format the web view shows: PNG, JPEG,
 * GIF, WebP, BMP, ICO, AVIF/HEIC (an ISO "ftyp" box) or SVG text.
 */
export function looksLikePicture(bytes: Uint8Array): boolean {
  if (startsWith(bytes, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return true;
  if (startsWith(bytes, [0xff, 0xd8, 0xff])) return true;
  if (startsWith(bytes, ascii('GIF87a')) || startsWith(bytes, ascii('GIF89a'))) return true;
  if (startsWith(bytes, ascii('RIFF')) && startsWith(bytes, ascii('WEBP'), 8)) return true;
  if (startsWith(bytes, ascii('BM')) && bytes.length >= 26 && [12, 40, 52, 56, 108, 124].includes(bytes[14])) {
    return true;
  }
  if (startsWith(bytes, [0, 0, 1, 0]) && bytes.length >= 22) return true;
  if (startsWith(bytes, ascii('ftyp'), 4)) return true;
  const head = new TextDecoder('utf-8', { fatal: false })
    .decode(bytes.subarray(0, 1024))
    .replace(/^\uFEFF/, '')
    .trimStart();
  return /^(<\?xml[^>]*>\s*)?(<!--[\s\S]*?-->\s*|<!DOCTYPE[^>]*>\s*)*<svg[\s>]/i.test(head);
}

/** The preview source of a pending picture: always declared PNG, one space after the comma. */
export function previewSource(base64: string): string {
  return 'data:image/png;base64, ' + base64;
}

/** What choosing a picture ended in. */
export type ChooseOutcome = 'chosen' | 'cancelled' | 'refused';

/**
 * Lets the user choose a picture with the host's chooser (one file, any
 * type), makes it the pending picture and shows it in the image `domref`.
 */
export async function getUploadFileUrl(domref: string, dashboard: DashboardHandle): Promise<ChooseOutcome> {
  let bytes: Uint8Array;
  let path: string | null;
  try {
    path = await showOpenDialog();
    if (path === null) return 'cancelled';
    bytes = await readFileBytes(path);
  } catch (err) {
    logError(err);
    return 'refused';
  }
  if (bytes.length === 0) {
    console.log('Error', 'avatar/empty-file', `${path} is empty; the picture was not changed.`);
    return 'refused';
  }
  if (!looksLikePicture(bytes)) {
    console.log('Error', 'avatar/not-a-picture', `${path} is not a picture; the picture was not changed.`);
    return 'refused';
  }
  const base64 = bytesToBase64(bytes);
  dashboard.avatarUploadBase64 = base64;
  const image = document.getElementById(domref);
  if (image instanceof HTMLImageElement) image.src = previewSource(base64);
  return 'chosen';
}

/** The name inputs' texts, exactly as typed. */
export interface ProfileNames {
  nombre: string;
  apellido: string;
}

/** The fields a profile save writes for the names typed (an empty input writes nothing). */
export function collectNames({ nombre, apellido }: ProfileNames): Record<string, string> {
  const fields: Record<string, string> = {};
  if (nombre !== '') fields.nombre = nombre;
  if (apellido !== '') fields.apellido = apellido;
  return fields;
}

/** A whole number from 0 to 99, each equally likely. */
export function drawAvatarNumber(random: () => number = Math.random): number {
  return Math.min(99, Math.floor(random() * 100));
}

/** What a profile save ended in: written (then the dialog empties and closes), nothing to save, or failed. */
export type SaveProfileOutcome = 'written' | 'nothing' | 'failed';

/**
 * Saves the profile column: the pending picture's upload first, then one
 * merge write of the names typed and the uploaded path. The pending picture
 * is dropped once the write carrying it has completed, unless another one
 * was chosen meanwhile.
 */
export async function saveProfile(dashboard: DashboardHandle, names: ProfileNames): Promise<SaveProfileOutcome> {
  const db = dashboard.theDB;
  const uid = dashboard.theCurrentUser;
  if (db === null || uid === '') return 'nothing';
  const fields: Record<string, string> = collectNames(names);
  const pending = dashboard.avatarUploadBase64;
  if (pending === '' && Object.keys(fields).length === 0) return 'nothing';
  try {
    if (pending !== '') {
      const uploaded = await uploadString(ref(cloudStorage(), `users/${uid}${drawAvatarNumber()}`), pending, 'base64');
      fields.avatar = uploaded.ref.fullPath;
    }
    await setDoc(doc(db, 'users', uid), fields, { merge: true });
  } catch (err) {
    logError(err);
    return 'failed';
  }
  if (pending !== '' && dashboard.avatarUploadBase64 === pending) dashboard.avatarUploadBase64 = '';
  return 'written';
}
