// Host calls: the interface's only ways to the operating system.
import { bridgeRequest, onHostEvent, type BridgeError, type HostEvent } from './bridge';

export { onHostEvent };
export type { HostEvent };

/** A failed host call: `code` begins with "host/", `message` is for people. */
export class HostError extends Error {
  readonly code: string;
  constructor(error: BridgeError) {
    super(error.message);
    this.name = 'HostError';
    this.code = error.code;
  }
}

/** Calls a host method; resolves with its value, rejects with a HostError. */
export async function hostCall(method: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const reply = await bridgeRequest({ method, args });
  if (reply.ok) return reply.value;
  throw new HostError(reply.error);
}

/**
 * Opens a web address, folder or file with the system's default handler. A
 * path must be absolute or begin with "~/" (the home folder); a relative one
 * is refused with host/bad-request.
 */
export async function openPath(path: string): Promise<void> {
  await hostCall('openPath', { path });
}

/** The most paths one checkPaths call takes. */
export const MAX_CHECK_PATHS = 10000;

/**
 * Whether something exists at each path, in the same order, in one host call
 * ("~/" is the home folder; a relative path counts as missing). More than
 * MAX_CHECK_PATHS paths are refused with host/bad-request.
 */
export async function checkPaths(paths: string[]): Promise<boolean[]> {
  const value = (await hostCall('checkPaths', { paths })) as { exists?: unknown } | null;
  const exists = value?.exists;
  if (!Array.isArray(exists) || exists.length !== paths.length || exists.some((e) => typeof e !== 'boolean')) {
    throw new HostError({ code: 'host/bad-reply', message: 'checkPaths answered no list of the paths checked' });
  }
  return exists as boolean[];
}

/**
 * Shows a file or folder (absolute, or beginning with "~/") selected in the
 * desktop's file manager; without one, opens the folder that holds it.
 */
export async function showInFileManager(path: string): Promise<void> {
  await hostCall('showInFileManager', { path });
}

export interface OpenDialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  filters?: OpenDialogFilter[];
  directory?: boolean;
}

/** Lets the user choose a file (or a folder with `directory`); null when cancelled. */
export async function showOpenDialog(options?: OpenDialogOptions): Promise<string | null> {
  const value = await hostCall('showOpenDialog', options === undefined ? {} : { options });
  if (value === null || typeof value === 'string') return value;
  throw new HostError({ code: 'host/bad-reply', message: 'showOpenDialog answered something other than a path' });
}

export interface SaveDialogOptions {
  /** The file name the chooser starts with (a name only, no folder). */
  suggestedName?: string;
  filters?: OpenDialogFilter[];
}

/**
 * Lets the user choose where to save a file (the chooser asks before it
 * replaces one); the absolute path, or null when cancelled. The answer allows
 * one writeFileBytes to that path.
 */
export async function showSaveDialog(options?: SaveDialogOptions): Promise<string | null> {
  const value = await hostCall('showSaveDialog', options === undefined ? {} : { options });
  if (value === null || typeof value === 'string') return value;
  throw new HostError({ code: 'host/bad-reply', message: 'showSaveDialog answered something other than a path' });
}

/** The largest file writeFileBytes takes (it travels in one call). */
export const MAX_WRITE_BYTES = 20 * 1024 * 1024;

/** Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) of `bytes`. */
export function bytesToBase64(bytes: Uint8Array): string {
  const native = (bytes as unknown as { toBase64?: () => string }).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  const chunks: string[] = [];
  for (let i = 0; i < bytes.length; i += 0x8000) chunks.push(String.fromCharCode(...bytes.subarray(i, i + 0x8000)));
  return btoa(chunks.join(''));
}

/**
 * Writes `bytes` as the whole file at `path`, which must be the answer of the
 * last showSaveDialog (once; any other path is refused with
 * host/not-allowed). All or nothing: a failed write leaves the old file.
 */
export async function writeFileBytes(path: string, bytes: Uint8Array): Promise<void> {
  if (bytes.length > MAX_WRITE_BYTES) {
    throw new HostError({ code: 'host/too-large', message: 'A file to write may be at most 20 MiB.' });
  }
  await hostCall('writeFileBytes', { path, data: bytesToBase64(bytes) });
}

/** Decodes standard base64 (with or without padding) into bytes. */
export function base64ToBytes(base64: string): Uint8Array {
  const native = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;
  if (native) return native.call(Uint8Array, base64);
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Reads a whole file. */
export async function readFileBytes(path: string): Promise<Uint8Array> {
  const value = (await hostCall('readFileBytes', { path })) as { base64?: unknown } | null;
  if (!value || typeof value.base64 !== 'string') {
    throw new HostError({ code: 'host/bad-reply', message: 'readFileBytes answered no file content' });
  }
  return base64ToBytes(value.base64);
}
