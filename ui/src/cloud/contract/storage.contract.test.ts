// Stored objects through the facade: the avatar upload and its download
// address, the template previews, the errors, and (where the rules are
// enforced) who may upload and read what.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  createUserWithEmailAndPassword,
  getAuth,
  getBytes,
  getDownloadURL,
  getStorage,
  ref,
  signOut,
  uploadString,
  type FirebaseStorage,
} from '../facade';
import { failure, fetchBytes, freshEmail, setupBackend, type ContractBackend } from './backend';
import { PREMIUM_FIXTURES, previewBytes } from './catalogue';

// The emulator run starts the Storage emulator unless told not to; without
// it only the local backend's object cases run.
const haveStorage =
  (process.env.ORVANTI_CONTRACT_BACKEND ?? 'local') === 'local' || !!process.env.ORVANTI_EMULATOR_STORAGE;

let backend: ContractBackend;
let storage: FirebaseStorage;
let intruderStorage: FirebaseStorage;
let strangerStorage: FirebaseStorage;
let uid: string;

const base64 = (bytes: Buffer) => bytes.toString('base64');
const picture = (n: number) =>
  Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), Buffer.from(`avatar version ${n}`)]);

beforeAll(async () => {
  if (!haveStorage) return;
  backend = await setupBackend();
  uid = (await createUserWithEmailAndPassword(getAuth(backend.app), freshEmail('avatar'), 'avatar password')).user.uid;
  storage = getStorage(backend.app);
  const intruder = await backend.secondApp('intruder');
  await createUserWithEmailAndPassword(getAuth(intruder), freshEmail('intruder'), 'intruder password');
  intruderStorage = getStorage(intruder);
  strangerStorage = getStorage(await backend.secondApp('stranger'));
});

afterAll(async () => {
  if (!backend) return;
  await signOut(getAuth(backend.app)).catch(() => {});
  await backend.close();
});

describe.runIf(haveStorage)('objects', () => {
  it('uploads base64 under the avatar path and serves the same bytes', async () => {
    const path = `users/${uid}0`;
    const result = await uploadString(ref(storage, path), base64(picture(1)), 'base64');
    expect(result.metadata.fullPath).toBe(path);
    const url = await getDownloadURL(ref(storage, path));
    if (backend.name === 'local') expect(url).toMatch(/^blob:/);
    expect(await fetchBytes(url)).toEqual(picture(1));
    expect(Buffer.from(await getBytes(ref(storage, path)))).toEqual(picture(1));
  });

  it('gives an unchanged object the same address each time', async () => {
    const path = `users/${uid}3`;
    await uploadString(ref(storage, path), base64(picture(3)), 'base64');
    const first = await getDownloadURL(ref(storage, path));
    expect(await getDownloadURL(ref(storage, path))).toBe(first);
  });

  it('serves the new bytes after a new upload to the same path', async () => {
    const path = `users/${uid}99`;
    await uploadString(ref(storage, path), base64(picture(1)), 'base64');
    expect(await fetchBytes(await getDownloadURL(ref(storage, path)))).toEqual(picture(1));
    await uploadString(ref(storage, path), base64(picture(2)), 'base64');
    expect(await fetchBytes(await getDownloadURL(ref(storage, path)))).toEqual(picture(2));
  });

  it('serves every template preview to a signed-in account', async () => {
    for (const t of PREMIUM_FIXTURES) {
      for (const [path, file] of [
        [t.img_es, t.preview_es],
        [t.img_en, t.preview_en],
      ]) {
        expect(await fetchBytes(await getDownloadURL(ref(storage, path)))).toEqual(previewBytes(file));
      }
    }
  });

  it('fails for a missing object', async () => {
    const got = await failure(getDownloadURL(ref(storage, `users/${uid}42`)));
    expect(got).toEqual({
      code: 'storage/object-not-found',
      message: `Firebase Storage: Object 'users/${uid}42' does not exist. (storage/object-not-found)`,
    });
  });

  it.each<[string, () => Promise<unknown>]>([
    ['getDownloadURL', () => getDownloadURL(ref(storage, ''))],
    ['uploadString', () => uploadString(ref(storage, ''), base64(picture(1)), 'base64')],
  ])('refuses %s on the root, the empty path', async (operation, run) => {
    const got = await failure(Promise.resolve().then(run));
    expect(got).toEqual({
      code: 'storage/invalid-root-operation',
      message:
        `Firebase Storage: The operation '${operation}' cannot be performed on a root reference, ` +
        "create a non-root reference using child, such as .child('file.png'). (storage/invalid-root-operation)",
    });
  });

  it('refuses text that is not base64', async () => {
    const got = await failure(
      Promise.resolve().then(() => uploadString(ref(storage, `users/${uid}1`), 'not base64!', 'base64')),
    );
    expect(got.code).toBe('storage/invalid-format');
    expect(got.message).toBe(
      "Firebase Storage: String does not match format 'base64': Invalid character found (storage/invalid-format)",
    );
  });
});

// The Storage emulator runs without rules here, so these hold the local
// backend (and the rules file it mirrors) only.
describe.runIf(haveStorage && (process.env.ORVANTI_CONTRACT_BACKEND ?? 'local') === 'local')('object rules', () => {
  const unauthorized = (path: string) => ({
    code: 'storage/unauthorized',
    message: `Firebase Storage: User does not have permission to access '${path}'. (storage/unauthorized)`,
  });

  it.each([
    ['a number above 99', (u: string) => `users/${u}100`],
    ['a separator before the number', (u: string) => `users/${u}/1`],
    ['no number', (u: string) => `users/${u}`],
    ['a leading zero', (u: string) => `users/${u}01`],
    ['an extension', (u: string) => `users/${u}1.png`],
    ['a template preview path', () => 'templates/90/preview_es.jpg'],
    ['another folder', (u: string) => `avatars/${u}1`],
  ])('refuses an upload with %s', async (_name, path) => {
    const p = path(uid);
    expect(await failure(uploadString(ref(storage, p), base64(picture(3)), 'base64'))).toEqual(unauthorized(p));
  });

  it("refuses another account the owner's avatar, either way", async () => {
    const path = `users/${uid}5`;
    await uploadString(ref(storage, path), base64(picture(5)), 'base64');
    expect(await failure(getDownloadURL(ref(intruderStorage, path)))).toEqual(unauthorized(path));
    expect(await failure(uploadString(ref(intruderStorage, path), base64(picture(6)), 'base64'))).toEqual(
      unauthorized(path),
    );
    expect(await fetchBytes(await getDownloadURL(ref(storage, path)))).toEqual(picture(5));
  });

  it('refuses a signed-out caller avatars and previews', async () => {
    for (const path of [`users/${uid}0`, 'templates/90/preview_es.jpg']) {
      expect((await failure(getDownloadURL(ref(strangerStorage, path)))).code).toMatch(
        /^storage\/(unauthorized|unauthenticated)$/,
      );
    }
    expect(
      (await failure(uploadString(ref(strangerStorage, `users/${uid}7`), base64(picture(7)), 'base64'))).code,
    ).toMatch(/^storage\/(unauthorized|unauthenticated)$/);
  });
});
