// The files of the transfer dialog: chosen in the host's choosers, read and
// written only through its calls, so the page never names a path itself.
import {
  MAX_WRITE_BYTES,
  readFileBytes,
  showOpenDialog,
  showSaveDialog,
  writeFileBytes,
  type OpenDialogFilter,
} from '../../../host';

/** The chooser's filter for bookmark files, named `name`. */
export const bookmarkFilters = (name: string): OpenDialogFilter[] => [{ name, extensions: ['html', 'htm'] }];
/** The chooser's filter for backups, named `name`. */
export const backupFilters = (name: string): OpenDialogFilter[] => [{ name, extensions: ['json'] }];

/** A file the user chose and its bytes; null when the chooser was cancelled. */
export async function chooseAndRead(filters: OpenDialogFilter[]): Promise<{ path: string; bytes: Uint8Array } | null> {
  const path = await showOpenDialog({ filters });
  if (path === null) return null;
  return { path, bytes: await readFileBytes(path) };
}

/** The text's bytes, or a refusal when they are more than one write takes. */
function encoded(text: string): Uint8Array {
  const bytes = new TextEncoder().encode(text);
  if (bytes.length > MAX_WRITE_BYTES) throw new Error('The file would be larger than 20 MiB.');
  return bytes;
}

/**
 * Asks where to save `text` (starting with `suggestedName`) and writes it
 * whole there; answers the path, or null when the chooser was cancelled.
 */
export async function saveText(
  text: string,
  suggestedName: string,
  filters: OpenDialogFilter[],
): Promise<string | null> {
  const bytes = encoded(text);
  const path = await showSaveDialog({ suggestedName, filters });
  if (path === null) return null;
  await writeFileBytes(path, bytes);
  return path;
}

/** A date as a file name takes it: YYYY-MM-DD in local time. */
export function dayStamp(date: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

/** `text` with each "{name}" replaced by its value. */
export function fill(text: string | undefined, values: Record<string, string | number>): string {
  return (text ?? '').replace(/\{(\w+)\}/g, (whole, name: string) =>
    Object.hasOwn(values, name) ? String(values[name]) : whole,
  );
}

/** An error's message for the user; never the whole object. */
export function messageOf(err: unknown): string {
  if (err instanceof Error && err.message !== '') return err.message;
  if (typeof err === 'object' && err !== null && typeof (err as { message?: unknown }).message === 'string') {
    return (err as { message: string }).message;
  }
  return String(err);
}
