// The profile column of the settings dialog: choosing an avatar picture and
// saving the profile.
//
// A chosen picture is held, as base64, in the profile column's
// `avatarUploadBase64` until a profile save that carried it has completed;
// its preview goes straight into the image element (React never sets that
// image's picture, the avatar lookup does too). The file's content is taken
// as it is: an empty file leaves nothing pending (and an empty preview), a
// file that is no picture is pending like any other and previews broken.
// A file that cannot be read (gone, unreadable, larger than the host reads)
// is refused with one console line and changes nothing: a picture pending
// before stays pending and shown.
//
// A profile save uploads the pending picture first, under "users/" + uid + n
// (n drawn from 0 to 99, see the dashboard's writes), and then makes one
// merge write of the names typed and the uploaded path; without a picture it
// writes the names typed alone, and with neither it does nothing. Failures
// are logged and change nothing.
import { readFileBytes, showOpenDialog } from '../../../host';
import { logCloudError } from '../../../utils/cloudError';
import type { DashboardWrites } from '../model';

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

/** The preview source of a pending picture: always declared PNG, one space after the comma. */
export function previewSource(base64: string): string {
  return 'data:image/png;base64, ' + base64;
}

/** What choosing a picture gave: a picture (base64) to hold as pending, or why there is none. */
export type ChooseOutcome = { picture: string } | 'cancelled' | 'refused';

/**
 * Lets the user choose a picture with the host's chooser (one file, any
 * type) and reads it; the caller makes it the pending picture.
 */
export async function choosePicture(): Promise<ChooseOutcome> {
  let bytes: Uint8Array;
  try {
    const path = await showOpenDialog();
    if (path === null) return 'cancelled';
    bytes = await readFileBytes(path);
  } catch (err) {
    logCloudError(err);
    return 'refused';
  }
  return { picture: bytesToBase64(bytes) };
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
 * merge write of the names typed and the uploaded path.
 */
export async function saveProfile(
  write: DashboardWrites['saveProfile'],
  names: ProfileNames,
  pending: string,
): Promise<SaveProfileOutcome> {
  const fields = collectNames(names);
  if (pending === '' && Object.keys(fields).length === 0) return 'nothing';
  try {
    await write(fields, pending);
  } catch (err) {
    logCloudError(err);
    return 'failed';
  }
  return 'written';
}
