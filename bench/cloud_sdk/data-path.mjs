#!/usr/bin/env node
// The data path of the Firebase web SDK against the Firestore emulator, the
// figures the embedded backend's own benchmark is read against:
//
//   own_listener   setDoc → the writing client's onSnapshot sees the new value
//   settled        setDoc → its promise settles (the emulator acknowledged it)
//   other_client   setDoc in client A → client B's onSnapshot sees the value
//
// Two clients (two app instances, each with its own connection), one account
// signed in on both, one document (the account's users document, which the
// rules let it write). Each round writes a new sequence number and waits for
// all three events before the next; the first rounds are a warm-up.
//
//   node data-path.mjs [--runs N] [--warmup N] [--json FILE]
//
// Needs ORVANTI_EMULATOR_AUTH and ORVANTI_EMULATOR_FIRESTORE (host:port, as
// deploy/firebase/emulators.mjs prints them) and ORVANTI_EMULATOR_PROJECT.
// Prints one line per figure (median, 90th percentile, minimum, in ms);
// --json writes them in Google Benchmark's JSON form (aggregates, ms).
import { writeFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { randomBytes } from 'node:crypto';
import { deleteApp, initializeApp, SDK_VERSION } from 'firebase/app';
import {
  connectAuthEmulator,
  createUserWithEmailAndPassword,
  getAuth,
  signInWithEmailAndPassword,
} from 'firebase/auth';
import { connectFirestoreEmulator, doc, getFirestore, onSnapshot, setDoc } from 'firebase/firestore';

function fail(message) {
  process.stderr.write(`cloud-sdk bench: ${message}\n`);
  process.exit(1);
}

function parseArgs(argv) {
  const out = { runs: 200, warmup: 20, json: null };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--runs') out.runs = Number(argv[++i]);
    else if (a === '--warmup') out.warmup = Number(argv[++i]);
    else if (a === '--json') out.json = argv[++i];
    else fail(`unknown argument ${a} (expected --runs N, --warmup N, --json FILE)`);
  }
  if (!Number.isInteger(out.runs) || out.runs < 1) fail('--runs must be a positive integer');
  if (!Number.isInteger(out.warmup) || out.warmup < 0) fail('--warmup must be a non-negative integer');
  return out;
}

function endpoint(name) {
  const v = process.env[name];
  const m = /^(.+):(\d+)$/.exec(v ?? '');
  if (!m) fail(`${name} must be host:port (start the emulators with deploy/firebase/emulators.mjs)`);
  return { host: m[1], port: Number(m[2]) };
}

const PROJECT = process.env.ORVANTI_EMULATOR_PROJECT || 'demo-orvanti';
const AUTH = endpoint('ORVANTI_EMULATOR_AUTH');
const FIRESTORE = endpoint('ORVANTI_EMULATOR_FIRESTORE');

function client(name) {
  const app = initializeApp({ apiKey: 'demo-api-key', projectId: PROJECT, authDomain: `${PROJECT}.firebaseapp.com` }, name);
  const auth = getAuth(app);
  connectAuthEmulator(auth, `http://${AUTH.host}:${AUTH.port}`, { disableWarnings: true });
  const db = getFirestore(app);
  connectFirestoreEmulator(db, FIRESTORE.host, FIRESTORE.port);
  return { app, auth, db };
}

/**
 * A listener on the document that remembers the latest sequence number it saw
 * and resolves waiters for a given one. Settles `ready` on the first snapshot.
 */
function sequenceListener(ref) {
  const waiters = new Map();
  let latest = -1;
  let readyResolve;
  let readyReject;
  const ready = new Promise((res, rej) => {
    readyResolve = res;
    readyReject = rej;
  });
  const cancel = onSnapshot(
    ref,
    (snap) => {
      readyResolve();
      const seq = snap.exists() ? snap.data().seq : -1;
      if (typeof seq !== 'number' || seq <= latest) return;
      latest = seq;
      const now = performance.now();
      for (const [want, resolve] of waiters) {
        if (want <= seq) {
          waiters.delete(want);
          resolve(now);
        }
      }
    },
    (err) => readyReject(err),
  );
  return {
    ready,
    cancel,
    seen(seq) {
      if (latest >= seq) return Promise.resolve(performance.now());
      return new Promise((resolve) => waiters.set(seq, resolve));
    },
  };
}

function within(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} did not happen within ${ms / 1000} s`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

// The first listen stream against a fresh emulator sometimes never answers
// from Node; a throwaway client opens it.
async function warmUpListenStream() {
  for (let attempt = 1; attempt <= 3; attempt++) {
    const c = client(`warm-up-${attempt}`);
    const l = sequenceListener(doc(c.db, 'templates', '0'));
    const ok = await within(l.ready, 10000, 'the first snapshot').then(
      () => true,
      (err) => /permission|denied/i.test(String(err?.code ?? err?.message)),
    );
    l.cancel();
    await deleteApp(c.app);
    if (ok) return;
  }
  fail(`the Firestore emulator at ${FIRESTORE.host}:${FIRESTORE.port} does not answer listen streams`);
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mid = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  return { median, p90: at(0.9), min: sorted[0] };
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  await warmUpListenStream();

  const a = client('writer');
  const b = client('reader');
  const email = `bench-${randomBytes(5).toString('hex')}@example.com`;
  const password = randomBytes(12).toString('hex');
  const { user } = await createUserWithEmailAndPassword(a.auth, email, password);
  await signInWithEmailAndPassword(b.auth, email, password);

  const refA = doc(a.db, 'users', user.uid);
  const refB = doc(b.db, 'users', user.uid);
  await setDoc(refA, { seq: 0, nombre: 'bench', apellido: 'sdk', avatar: '' });
  const own = sequenceListener(refA);
  const other = sequenceListener(refB);
  await within(Promise.all([own.ready, other.ready]), 15000, 'the first snapshots');
  await within(Promise.all([own.seen(0), other.seen(0)]), 15000, 'the starting document on both clients');

  const figures = { own_listener: [], settled: [], other_client: [] };
  const total = args.warmup + args.runs;
  for (let i = 1; i <= total; i++) {
    const ownSeen = own.seen(i);
    const otherSeen = other.seen(i);
    const t0 = performance.now();
    const settled = setDoc(refA, { seq: i, nombre: 'bench', apellido: 'sdk', avatar: '' }).then(() => performance.now());
    const [tOwn, tSettled, tOther] = await within(Promise.all([ownSeen, settled, otherSeen]), 15000, `round ${i}`);
    if (i > args.warmup) {
      figures.own_listener.push(tOwn - t0);
      figures.settled.push(tSettled - t0);
      figures.other_client.push(tOther - t0);
    }
  }
  own.cancel();
  other.cancel();
  await Promise.all([deleteApp(a.app), deleteApp(b.app)]);

  const rows = Object.entries(figures).map(([name, values]) => ({ name: `sdk/write_to_${name}`, ...stats(values) }));
  process.stdout.write(
    `cloud data path: Firebase SDK ${SDK_VERSION} on the Firestore emulator, ${args.runs} writes after ${args.warmup} warm-up (ms)\n`,
  );
  process.stdout.write(`${'Benchmark'.padEnd(34)}${'median'.padStart(10)}${'p90'.padStart(10)}${'min'.padStart(10)}\n`);
  for (const r of rows) {
    process.stdout.write(
      `${r.name.padEnd(34)}${r.median.toFixed(2).padStart(10)}${r.p90.toFixed(2).padStart(10)}${r.min.toFixed(2).padStart(10)}\n`,
    );
  }
  const m = Object.fromEntries(rows.map((r) => [r.name, r.median]));
  process.stdout.write(
    `embedded backend's goals from these medians: own listener <= ${m['sdk/write_to_own_listener'].toFixed(2)}, ` +
      `durable settle <= ${(m['sdk/write_to_settled'] / 10).toFixed(2)}, ` +
      `second process <= ${m['sdk/write_to_other_client'].toFixed(2)} ms\n`,
  );
  if (args.json) {
    const benchmarks = rows.flatMap((r) =>
      ['median', 'p90', 'min'].map((agg) => ({
        name: `${r.name}_${agg}`,
        run_name: r.name,
        run_type: 'aggregate',
        aggregate_name: agg,
        repetitions: args.runs,
        real_time: r[agg],
        time_unit: 'ms',
      })),
    );
    writeFileSync(
      args.json,
      JSON.stringify({ context: { date: new Date().toISOString(), library: `firebase ${SDK_VERSION}` }, benchmarks }, null, 2),
    );
  }
  process.exit(0);
}

main().catch((e) => fail(e && e.message ? e.message : String(e)));
