// Stored objects (avatars, template previews) over the embedded backend.
import { base64ToBytes } from '../../../host';
import { clientOf, getApp, type FirebaseApp } from './app';
import type { Client } from './client';
import { FirebaseError } from './errors';

export type StringFormat = 'raw' | 'base64' | 'base64url' | 'data_url';

export const StringFormat = {
  RAW: 'raw',
  BASE64: 'base64',
  BASE64URL: 'base64url',
  DATA_URL: 'data_url',
} as const;

export interface UploadMetadata {
  contentType?: string;
  customMetadata?: Record<string, string>;
}

export interface FullMetadata extends UploadMetadata {
  bucket: string;
  fullPath: string;
  name: string;
  size: number;
}

interface Download {
  base64: string;
  contentType?: string;
  generation?: string | number;
}

/**
 * The object URLs handed out for one app's stored objects: one per object
 * version, so an unchanged picture keeps its address. A URL is revoked when
 * its object gets a new version or is gone, and all of them when the account
 * changes (sign-out included). Calls for the same path while one download is
 * on its way share that download and its URL.
 */
class ObjectUrls {
  private readonly known = new Map<string, { generation: string; url: string }>();
  private readonly inFlight = new Map<string, Promise<string>>();

  get(path: string, download: () => Promise<Download>): Promise<string> {
    const running = this.inFlight.get(path);
    if (running) return running;
    const started = this.fetch(path, download).finally(() => {
      if (this.inFlight.get(path) === started) this.inFlight.delete(path);
    });
    this.inFlight.set(path, started);
    return started;
  }

  private async fetch(path: string, download: () => Promise<Download>): Promise<string> {
    let value: Download;
    try {
      value = await download();
    } catch (err) {
      if (err instanceof FirebaseError && err.code === 'storage/object-not-found') this.forget(path);
      throw err;
    }
    if (!value || typeof value.base64 !== 'string') {
      throw new FirebaseError('storage/unknown', 'Firebase Storage: An unknown error occurred (storage/unknown)');
    }
    const generation = String(value.generation ?? '');
    const cached = this.known.get(path);
    if (cached && generation !== '' && cached.generation === generation) return cached.url;
    const bytes = base64ToBytes(value.base64);
    const blob = new Blob([bytes as BlobPart], { type: value.contentType || 'application/octet-stream' });
    const url = URL.createObjectURL(blob);
    this.forget(path);
    this.known.set(path, { generation, url });
    return url;
  }

  private forget(path: string): void {
    const cached = this.known.get(path);
    if (!cached) return;
    URL.revokeObjectURL(cached.url);
    this.known.delete(path);
  }

  /** Revokes every URL; downloads already on their way are no longer shared. */
  clear(): void {
    for (const { url } of this.known.values()) URL.revokeObjectURL(url);
    this.known.clear();
    this.inFlight.clear();
  }
}

export class FirebaseStorage {
  maxUploadRetryTime = 600000;
  maxOperationRetryTime = 120000;
  readonly _urls = new ObjectUrls();
  constructor(
    readonly app: FirebaseApp,
    readonly _client: Client,
  ) {
    // Called once the session is settled, then on every change of account.
    _client.observe(() => this._urls.clear());
  }
  get _bucket(): string {
    return this.app.options.storageBucket ?? '';
  }
}

const storages = new WeakMap<FirebaseApp, FirebaseStorage>();

export function getStorage(app: FirebaseApp = getApp(), _bucketUrl?: string): FirebaseStorage {
  let s = storages.get(app);
  if (!s) {
    s = new FirebaseStorage(app, clientOf(app));
    storages.set(app, s);
  }
  return s;
}

function normalise(path: string): string {
  return path
    .split('/')
    .filter((s) => s.length > 0)
    .join('/');
}

export class StorageReference {
  constructor(
    readonly storage: FirebaseStorage,
    readonly fullPath: string,
  ) {}
  get name(): string {
    const i = this.fullPath.lastIndexOf('/');
    return this.fullPath.slice(i + 1);
  }
  get bucket(): string {
    return this.storage._bucket;
  }
  get root(): StorageReference {
    return new StorageReference(this.storage, '');
  }
  get parent(): StorageReference | null {
    if (this.fullPath === '') return null;
    const i = this.fullPath.lastIndexOf('/');
    return new StorageReference(this.storage, i < 0 ? '' : this.fullPath.slice(0, i));
  }
  toString(): string {
    return `gs://${this.bucket}/${this.fullPath}`;
  }
}

export function ref(storageOrRef: FirebaseStorage | StorageReference, path?: string): StorageReference {
  if (storageOrRef instanceof StorageReference) {
    const child = normalise(path ?? '');
    const full = [storageOrRef.fullPath, child].filter((s) => s).join('/');
    return new StorageReference(storageOrRef.storage, full);
  }
  if (!(storageOrRef instanceof FirebaseStorage)) {
    throw new FirebaseError(
      'storage/invalid-argument',
      'Firebase Storage: ref() expects a storage instance or a reference (storage/invalid-argument)',
    );
  }
  return new StorageReference(storageOrRef, normalise(path ?? ''));
}

/** Refuses operations on the bucket's root (the empty path), as the cloud client does. */
function requireNonRoot(reference: StorageReference, operation: string): void {
  if (reference.fullPath === '') {
    throw new FirebaseError(
      'storage/invalid-root-operation',
      `Firebase Storage: The operation '${operation}' cannot be performed on a root reference, create a non-root reference using child, such as .child('file.png'). (storage/invalid-root-operation)`,
    );
  }
}

export async function getDownloadURL(reference: StorageReference): Promise<string> {
  requireNonRoot(reference, 'getDownloadURL');
  const { storage, fullPath } = reference;
  return storage._urls.get(
    fullPath,
    async () => (await storage._client.request('storage.download', { path: fullPath })) as Download,
  );
}

/** The object's bytes, read through the backend itself (no address to fetch). */
export async function getBytes(reference: StorageReference, _maxDownloadSizeBytes?: number): Promise<ArrayBuffer> {
  requireNonRoot(reference, 'getBytes');
  const { storage, fullPath } = reference;
  const value = (await storage._client.request('storage.download', { path: fullPath })) as Download;
  if (!value || typeof value.base64 !== 'string') {
    throw new FirebaseError('storage/unknown', 'Firebase Storage: An unknown error occurred (storage/unknown)');
  }
  const bytes = base64ToBytes(value.base64);
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
}

function invalidFormat(format: string, detail: string): FirebaseError {
  return new FirebaseError(
    'storage/invalid-format',
    `Firebase Storage: String does not match format '${format}': ${detail} (storage/invalid-format)`,
  );
}

function utf8ToBase64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/** Turns the value into standard base64 text, checking it against its format. */
export function toBase64(value: string, format: StringFormat): { base64: string; contentType?: string } {
  switch (format) {
    case 'raw':
      return { base64: utf8ToBase64(value) };
    case 'base64':
      if (!/^[A-Za-z0-9+/]*={0,2}$/.test(value) || value.replace(/=+$/, '').length % 4 === 1) {
        throw invalidFormat(format, 'Invalid character found');
      }
      return { base64: value };
    case 'base64url': {
      if (!/^[A-Za-z0-9_-]*={0,2}$/.test(value) || value.replace(/=+$/, '').length % 4 === 1) {
        throw invalidFormat(format, 'Invalid character found');
      }
      return { base64: value.replace(/-/g, '+').replace(/_/g, '/') };
    }
    case 'data_url': {
      const m = /^data:([^,]*?)(;base64)?,(.*)$/s.exec(value);
      if (!m) throw invalidFormat(format, "Must be formatted 'data:[<mediatype>][;base64],<data>");
      const contentType = m[1] || undefined;
      if (m[2]) return { ...toBase64(m[3], 'base64'), contentType };
      return { base64: utf8ToBase64(decodeURIComponent(m[3])), contentType };
    }
    default:
      throw new FirebaseError(
        'storage/invalid-argument',
        `Firebase Storage: Unknown string format ${String(format)} (storage/invalid-argument)`,
      );
  }
}

export interface UploadResult {
  readonly metadata: FullMetadata;
  readonly ref: StorageReference;
}

export async function uploadString(
  reference: StorageReference,
  value: string,
  format: StringFormat = 'raw',
  _metadata?: UploadMetadata,
): Promise<UploadResult> {
  requireNonRoot(reference, 'uploadString');
  const { base64 } = toBase64(value, format);
  // The backend stores the bytes only: it tells the content type from them
  // when the object is read, and keeps no other metadata, so the result
  // reports neither a content type nor custom metadata.
  const answer = (await reference.storage._client.request('storage.upload', { path: reference.fullPath, base64 })) as {
    fullPath?: string;
  };
  const fullPath = typeof answer?.fullPath === 'string' ? answer.fullPath : reference.fullPath;
  const size = Math.floor((base64.replace(/=+$/, '').length * 3) / 4);
  return {
    ref: new StorageReference(reference.storage, fullPath),
    metadata: {
      bucket: reference.bucket,
      fullPath,
      name: fullPath.slice(fullPath.lastIndexOf('/') + 1),
      size,
    },
  };
}
