// The embedded backend's side of a test: accounts made ahead through the
// backend's own stdin/stdout harness, and the stored documents and the
// remembered session read straight from its SQLite file
// (dataDir/cloud.sqlite3).
import { spawn, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './app.mjs';

export const harnessBinary =
  process.env.ORVANTI_CLOUD_HARNESS || join(repoRoot, 'build', 'release', 'bin', 'orvanti-cloud-harness');

/**
 * Sends requests (envelopes without ids) to a harness over dataDir and
 * answers their replies in order. The app must not be running on the same
 * folder at the same time.
 */
export async function harnessRequests(dataDir, requests) {
  if (!existsSync(harnessBinary)) throw new Error(`no backend harness at ${harnessBinary} (run make build)`);
  const child = spawn(harnessBinary, [], {
    env: { ...process.env, ORVANTI_DATA_DIR: dataDir },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => (out += d));
  child.stderr.on('data', (d) => (err += d));
  // 'close', not 'exit': 'exit' can come before the last of stdout was read.
  // 'error': the harness could not be started, or its stdin broke.
  const ended = new Promise((resolveEnd, rejectEnd) => {
    child.on('error', (e) => rejectEnd(new Error(`the backend harness failed: ${e.message}`)));
    child.on('close', (code, signal) => resolveEnd({ code, signal }));
  });
  child.stdin.on('error', () => {});  // a harness that ended early is reported by 'close'
  requests.forEach((r, i) => child.stdin.write(JSON.stringify({ id: i + 1, ...r }) + '\n'));
  child.stdin.end();
  const { code, signal } = await ended;
  if (code !== 0) throw new Error(`the backend harness ended with ${signal ?? code}: ${err}`);
  const replies = new Map();
  for (const line of out.split('\n')) {
    if (!line.trim()) continue;
    const msg = JSON.parse(line);
    if (typeof msg.id === 'number') replies.set(msg.id, msg);
  }
  return requests.map((_, i) => replies.get(i + 1));
}

/** Makes an e-mail and password account in dataDir's backend; answers its uid. */
export async function createAccount(dataDir, email, password) {
  const [reply] = await harnessRequests(dataDir, [{ method: 'auth.createUser', args: { email, password } }]);
  if (!reply?.ok) throw new Error(`could not create ${email}: ${reply?.error?.code}`);
  return reply.value.uid;
}

/** Runs one read-only query on the backend's file with the sqlite3 shell; rows as objects. */
export function query(dataDir, sql) {
  const file = join(dataDir, 'cloud.sqlite3');
  if (!existsSync(file)) return [];
  const text = execFileSync('sqlite3', ['-readonly', '-json', file, sql], { encoding: 'utf8' });
  return text.trim() ? JSON.parse(text) : [];
}

const quote = (s) => `'${String(s).replaceAll("'", "''")}'`;

/** Turns a stored REST JSON value form into a plain value. */
export function plain(value) {
  if ('stringValue' in value) return value.stringValue;
  if ('integerValue' in value) return Number(value.integerValue);
  if ('doubleValue' in value) return value.doubleValue;
  if ('booleanValue' in value) return value.booleanValue;
  if ('nullValue' in value) return null;
  if ('timestampValue' in value) return new Date(value.timestampValue);
  if ('mapValue' in value) return plainFields(value.mapValue.fields ?? {});
  if ('arrayValue' in value) return (value.arrayValue.values ?? []).map(plain);
  throw new Error(`unknown value form ${JSON.stringify(value)}`);
}

export function plainFields(fields) {
  return Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, plain(v)]));
}

/** The stored document collection/id as {raw, data}, or null when absent. */
export function readDocument(dataDir, collection, id) {
  const rows = query(dataDir, `SELECT fields FROM documents WHERE collection=${quote(collection)} AND id=${quote(id)}`);
  if (rows.length === 0) return null;
  const raw = JSON.parse(rows[0].fields);
  return { raw, data: plainFields(raw) };
}

/** The uid of the account with this address, or null. */
export function uidOf(dataDir, email) {
  const rows = query(dataDir, `SELECT uid FROM accounts WHERE email=${quote(email)}`);
  return rows[0]?.uid ?? null;
}

/** The hash the backend stores for a session marker (SHA-256, upper-case hex as sqlite3's hex() gives it). */
export const markerHash = (marker) => createHash('sha256').update(marker).digest('hex').toUpperCase();

/**
 * The stored hash of the session the backend remembers for the app's next
 * start, or null when it remembers none. Compare it with markerHash; do not
 * print either.
 */
export function rememberedSessionHash(dataDir) {
  const rows = query(dataDir, 'SELECT hex(token_hash) AS hash FROM sessions WHERE remembered = 1');
  return rows[0]?.hash ?? null;
}
