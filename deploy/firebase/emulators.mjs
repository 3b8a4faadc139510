#!/usr/bin/env node
// Starts the Auth and Cloud Firestore emulators (firebase-tools) and a Storage
// emulator on free ports of 127.0.0.1, waits until they answer, then prints
// one line per setting:
//
//   ORVANTI_EMULATOR_PROJECT=demo-orvanti
//   ORVANTI_EMULATOR_AUTH=127.0.0.1:PORT
//   ORVANTI_EMULATOR_FIRESTORE=127.0.0.1:PORT
//   ORVANTI_EMULATOR_STORAGE=127.0.0.1:PORT
//   ORVANTI_EMULATORS_READY=1
//
// With --env-out FILE the same lines are written to FILE (the ready line
// last, so a reader that sees it sees all the others). With --config-out FILE
// a web configuration with an `emulators` member is written there, for an
// interface build pointed at the emulators. Runs until SIGINT or SIGTERM, then
// stops everything it started.
//
// The Storage emulator of firebase-tools needs a rules runtime that cannot be
// downloaded here, so its StorageEmulator class runs in this process with the
// rules check replaced by allow-all: the storage rules are not enforced on it.
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const PROJECT = process.env.ORVANTI_EMULATOR_PROJECT || 'demo-orvanti';
const FIRESTORE_JAR =
  process.env.ORVANTI_FIRESTORE_EMULATOR_JAR ||
  '/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar';
const HOST = '127.0.0.1';

// Only for what goes wrong before anything is started: once the work dir or
// the emulator processes exist, errors are thrown so that stop() cleans up.
function fail(message) {
  process.stderr.write(`emulators: ${message}\n`);
  process.exit(2);
}

function parseArgs(argv) {
  const out = { envFile: null, configOut: null, storage: true };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--env-out') out.envFile = argv[++i];
    else if (a === '--config-out') out.configOut = argv[++i];
    else if (a === '--no-storage') out.storage = false;
    else fail(`unknown argument ${a} (expected --env-out FILE, --config-out FILE, --no-storage)`);
  }
  return out;
}

function checkPrerequisites() {
  const java = spawnSync('java', ['-version'], { encoding: 'utf8' });
  if (java.error || java.status !== 0) {
    fail('Java is not installed (the Firestore emulator needs a Java 17 runtime: apt-get install openjdk-17-jdk-headless)');
  }
  const jar = spawnSync('jar', ['--version'], { encoding: 'utf8' });
  if (jar.error || jar.status !== 0) {
    fail("the 'jar' tool is missing (it comes with openjdk-17-jdk-headless)");
  }
  if (!existsSync(FIRESTORE_JAR)) {
    fail(`the Cloud Firestore emulator JAR is missing: ${FIRESTORE_JAR} (set ORVANTI_FIRESTORE_EMULATOR_JAR to its path)`);
  }
  const cli = join(here, 'node_modules/firebase-tools/lib/bin/firebase.js');
  if (!existsSync(cli)) fail(`firebase-tools is not installed: run 'npm ci' in ${here}`);
  return cli;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, HOST, () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// The preinstalled JAR has no Main-Class; a launcher jar whose manifest names
// the entry point and puts that JAR on its class path makes `java -jar` work.
function makeLauncherJar(dir) {
  const manifest = join(dir, 'manifest.txt');
  writeFileSync(
    manifest,
    'Main-Class: com.google.cloud.datastore.emulator.firestore.CloudFirestore\n' +
      `Class-Path: ${FIRESTORE_JAR}\n`,
  );
  const launcher = join(dir, 'firestore-launcher.jar');
  const r = spawnSync('jar', ['cfm', launcher, manifest], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`could not make the Firestore launcher jar: ${r.stderr}`);
  return launcher;
}

async function waitForHttp(url, child, what, timeoutMs = 90_000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child && child.exitCode !== null) throw new Error(`${what} exited before it was ready (see the log above)`);
    try {
      const res = await fetch(url);
      if (res.status < 500) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`${what} did not answer at ${url} within ${timeoutMs / 1000} s`);
}

async function startStorage(port) {
  const { StorageEmulator } = require('firebase-tools/lib/emulator/storage/index.js');
  const { EmulatorRegistry } = require('firebase-tools/lib/emulator/registry.js');
  class AllowAllStorageEmulator extends StorageEmulator {
    // The server refuses every request while no ruleset is loaded, so the
    // manager answers a placeholder; the checks themselves never consult it
    // because every request goes to the allow-all (admin) storage layer.
    createRulesManager() {
      return { start: async () => {}, stop: async () => {}, getRuleset: () => ({ allowAll: true }) };
    }
    get storageLayer() {
      return this.adminStorageLayer;
    }
    async start() {
      const { createApp } = require('firebase-tools/lib/emulator/storage/server.js');
      const { createDestroyer } = require('firebase-tools/lib/utils.js');
      this._app = await createApp(this.args.projectId, this);
      const server = this._app.listen(port, HOST);
      await new Promise((resolve, reject) => {
        server.once('listening', resolve);
        server.once('error', reject);
      });
      this.destroyServer = createDestroyer(server);
    }
  }
  const emu = new AllowAllStorageEmulator({ projectId: PROJECT, host: HOST, port, rules: [], auto_download: false });
  await emu.start();
  // Download addresses and bucket metadata are built from the registry's
  // entry for the Storage emulator.
  EmulatorRegistry.set(emu.getName(), emu);
  return emu;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const cli = checkPrerequisites();
  const work = mkdtempSync(join(tmpdir(), 'orvanti-emulators-'));
  try {
    return await startIn(work, args, cli);
  } catch (e) {
    // Only reached before the emulators were spawned; from then on stop()
    // owns the clean-up and exits.
    rmSync(work, { recursive: true, force: true });
    throw e;
  }
}

async function startIn(work, args, cli) {
  const launcher = makeLauncherJar(work);
  const [auth, firestore, hub, logging, websocket, storage] = await Promise.all(
    Array.from({ length: 6 }, () => freePort()),
  );

  copyFileSync(join(here, 'firestore.rules'), join(work, 'firestore.rules'));
  copyFileSync(join(here, 'firestore.indexes.json'), join(work, 'firestore.indexes.json'));
  writeFileSync(
    join(work, 'firebase.json'),
    JSON.stringify(
      {
        firestore: { rules: 'firestore.rules', indexes: 'firestore.indexes.json' },
        emulators: {
          auth: { host: HOST, port: auth },
          firestore: { host: HOST, port: firestore, websocketPort: websocket },
          hub: { host: HOST, port: hub },
          logging: { host: HOST, port: logging },
          ui: { enabled: false },
          singleProjectMode: true,
        },
      },
      null,
      2,
    ),
  );

  const child = spawn(
    process.execPath,
    [cli, 'emulators:start', '--only', 'auth,firestore', '--project', PROJECT, '--config', join(work, 'firebase.json')],
    {
      cwd: work,
      env: {
        ...process.env,
        CI: 'true',
        FIRESTORE_EMULATOR_BINARY_PATH: launcher,
        HOME: process.env.HOME || work,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    },
  );
  const verbose = process.env.ORVANTI_EMULATOR_VERBOSE === '1';
  const logLines = [];
  const keep = (chunk) => {
    const text = chunk.toString();
    logLines.push(text);
    if (logLines.length > 200) logLines.shift();
    if (verbose) process.stderr.write(text);
  };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);

  let storageEmu = null;
  let stopping = false;
  const stop = async (code) => {
    if (stopping) return;
    stopping = true;
    try {
      if (storageEmu) await storageEmu.stop();
    } catch {
      // already gone
    }
    if (child.pid !== undefined && child.exitCode === null) {
      try {
        process.kill(-child.pid, 'SIGINT');
      } catch {
        // already gone
      }
      const killer = setTimeout(() => {
        try {
          process.kill(-child.pid, 'SIGKILL');
        } catch {
          // already gone
        }
      }, 8000);
      await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
      clearTimeout(killer);
    }
    rmSync(work, { recursive: true, force: true });
    if (args.envFile) rmSync(args.envFile, { force: true });
    process.exit(code);
  };
  process.on('SIGINT', () => stop(0));
  process.on('SIGTERM', () => stop(0));
  // A test script killed outright cannot stop us: when the process that
  // started us is gone, stop as well rather than leave the emulators running.
  const parent = process.ppid;
  setInterval(() => {
    if (process.ppid !== parent) stop(1);
  }, 1000).unref();
  child.on('error', (e) => {
    if (!stopping) {
      process.stderr.write(`emulators: could not start firebase-tools: ${e.message}\n`);
      stop(1);
    }
  });
  child.on('exit', (code) => {
    if (!stopping) {
      process.stderr.write(logLines.join(''));
      process.stderr.write(`emulators: firebase emulators exited unexpectedly (code ${code})\n`);
      stop(1);
    }
  });

  try {
    await waitForHttp(`http://${HOST}:${firestore}/`, child, 'the Firestore emulator');
    await waitForHttp(`http://${HOST}:${auth}/`, child, 'the Auth emulator');
    if (args.storage) storageEmu = await startStorage(storage);
    await announce(args, { auth, firestore, storage });
  } catch (e) {
    // stop() kills the whole process group (the CLI and its Java child) and
    // removes the work dir; an early exit of the CLI has already started it.
    if (!stopping) process.stderr.write(logLines.join(''));
    process.stderr.write(`emulators: ${e && e.message ? e.message : e}\n`);
    await stop(1);
  }
}

async function announce(args, { auth, firestore, storage }) {
  const lines = [
    `ORVANTI_EMULATOR_PROJECT=${PROJECT}`,
    `ORVANTI_EMULATOR_AUTH=${HOST}:${auth}`,
    `ORVANTI_EMULATOR_FIRESTORE=${HOST}:${firestore}`,
    ...(args.storage ? [`ORVANTI_EMULATOR_STORAGE=${HOST}:${storage}`] : []),
  ];
  if (args.configOut) {
    writeFileSync(args.configOut, JSON.stringify(emulatorWebConfig({ auth, firestore, storage: args.storage ? storage : null }), null, 2));
  }
  if (args.envFile) {
    const tmp = `${args.envFile}.tmp`;
    writeFileSync(tmp, [...lines, 'ORVANTI_EMULATORS_READY=1', ''].join('\n'));
    const { renameSync } = await import('node:fs');
    renameSync(tmp, args.envFile);
  }
  process.stdout.write([...lines, 'ORVANTI_EMULATORS_READY=1', ''].join('\n'));
}

// A web configuration for the demo project with the emulator addresses; the
// Firebase backend connects to them when `emulators` is present. The ports
// are the emulators'; storage null or absent leaves Storage out. host and
// project default to the ones this script starts the emulators with.
export function emulatorWebConfig({ auth, firestore, storage, host = HOST, project = PROJECT }) {
  return {
    apiKey: 'demo-api-key',
    authDomain: `${project}.firebaseapp.com`,
    projectId: project,
    storageBucket: `${project}.appspot.com`,
    messagingSenderId: '000000000000',
    appId: '1:000000000000:web:0000000000000000000000',
    emulators: {
      auth: `http://${host}:${auth}`,
      firestore: { host, port: firestore },
      ...(storage ? { storage: { host, port: storage } } : {}),
    },
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  main().catch((e) => fail(e && e.stack ? e.stack : String(e)));
}
