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

/** Opens a web address, folder or file with the system's default handler. */
export async function openPath(path: string): Promise<void> {
  await hostCall('openPath', { path });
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

/** Whether each of `paths` exists, in the same order: one host call for all of them. */
export async function checkPaths(paths: string[]): Promise<boolean[]> {
  const value = (await hostCall('checkPaths', { paths })) as { exists?: unknown } | null;
  const exists = value?.exists;
  if (!Array.isArray(exists) || exists.length !== paths.length || !exists.every((e) => typeof e === 'boolean')) {
    throw new HostError({ code: 'host/bad-reply', message: 'checkPaths answered no list of the same length' });
  }
  return exists;
}
