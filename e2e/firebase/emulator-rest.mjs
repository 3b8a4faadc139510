// The Auth and Firestore emulators seen from the test process, through their
// REST interfaces: accounts made and looked up the way the service itself
// does it, and documents read with the emulators' owner credentials (which
// pass every rule). The addresses come from what emulators.mjs wrote
// (ORVANTI_EMULATOR_AUTH, _FIRESTORE, _PROJECT in the environment).
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from '../lib/app.mjs';
import { readSeed } from '../../deploy/firebase/seed-templates.mjs';

/** The template documents and preview objects the artwork generator made, as the seed loader writes them. */
export const templateSeed = () =>
  readSeed(readFileSync(join(repoRoot, 'ui', 'public', 'seed', 'template-documents.json'), 'utf8'));

function setting(name) {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set: run this suite through scripts/tests.d/65-e2e-firebase`);
  return v;
}

export const project = () => process.env.ORVANTI_EMULATOR_PROJECT || 'demo-orvanti';
const authBase = () => `http://${setting('ORVANTI_EMULATOR_AUTH')}/identitytoolkit.googleapis.com/v1`;
const firestoreBase = () =>
  `http://${setting('ORVANTI_EMULATOR_FIRESTORE')}/v1/projects/${project()}/databases/(default)/documents`;
const OWNER = { Authorization: 'Bearer owner' };

async function call(url, init, what) {
  const res = await fetch(url, init);
  const body = await res.json().catch(() => ({}));
  if (!res.ok) throw new Error(`${what}: HTTP ${res.status} ${body?.error?.message ?? ''}`.trim());
  return body;
}

/** An address no earlier test used (the emulators live for the whole run). */
export function uniqueEmail(tag) {
  return `${tag}-${randomBytes(5).toString('hex')}@example.com`;
}

/** Makes an e-mail and password account on the Auth emulator; answers its uid. */
export async function createAccount(email, password) {
  const body = await call(
    `${authBase()}/accounts:signUp?key=demo-api-key`,
    { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email, password }) },
    'creating an account',
  );
  return body.localId;
}

/** The uid of the account with this address, or null when there is none. */
export async function uidOf(email) {
  const body = await call(
    `${authBase()}/projects/${project()}/accounts:lookup`,
    { method: 'POST', headers: { ...OWNER, 'Content-Type': 'application/json' }, body: JSON.stringify({ email: [email] }) },
    'looking an account up',
  );
  return body.users?.[0]?.localId ?? null;
}

/** Turns a Firestore REST value into plain JSON (strings, numbers, maps, arrays). */
export function plainValue(v) {
  if ('stringValue' in v) return v.stringValue;
  if ('integerValue' in v) return Number(v.integerValue);
  if ('doubleValue' in v) return v.doubleValue;
  if ('booleanValue' in v) return v.booleanValue;
  if ('nullValue' in v) return null;
  if ('timestampValue' in v) return { timestamp: v.timestampValue };
  if ('mapValue' in v) return plainFields(v.mapValue.fields ?? {});
  if ('arrayValue' in v) return (v.arrayValue.values ?? []).map(plainValue);
  throw new Error(`unexpected Firestore value ${JSON.stringify(v)}`);
}

function plainFields(fields) {
  return Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, plainValue(v)]));
}

/**
 * The document at collection/id as plain JSON, or null when it does not
 * exist. Values keep their REST types visible where it matters: a text "0"
 * stays "0", an integer 0 becomes the number 0.
 */
export async function readDocument(collection, id) {
  const res = await fetch(`${firestoreBase()}/${collection}/${encodeURIComponent(id)}`, { headers: OWNER });
  if (res.status === 404) return null;
  const body = await res.json();
  if (!res.ok) throw new Error(`reading ${collection}/${id}: HTTP ${res.status} ${body?.error?.message ?? ''}`);
  return plainFields(body.fields ?? {});
}
