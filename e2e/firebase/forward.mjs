#!/usr/bin/env node
// The firebase-e2e app is built against fixed emulator addresses (its web
// configuration is compiled in: firebaseConfig.emulators.json), while the
// emulators are started on whatever ports are free. This forwarder listens on
// the fixed ports of that configuration and passes every connection through
// to the emulators' actual addresses.
//
//   node forward.mjs --env FILE [--ready FILE]
//   node forward.mjs --check      (only tells whether the fixed ports are free)
//
// FILE is what `deploy/firebase/emulators.mjs --env-out` writes
// (ORVANTI_EMULATOR_AUTH=127.0.0.1:PORT, ..._FIRESTORE, ..._STORAGE). When
// every fixed port listens, "FORWARD_READY=1" is written to the --ready file
// (or standard output). A fixed port that is already taken ends the process
// with status 2 and a message naming the port. Runs until SIGINT or SIGTERM.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { createConnection, createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

function fail(message) {
  process.stderr.write(`forward: ${message}\n`);
  process.exit(2);
}

/** The fixed endpoints the firebase-e2e build was compiled against. */
export function fixedEndpoints(configFile = join(here, 'firebaseConfig.emulators.json')) {
  const { emulators } = JSON.parse(readFileSync(configFile, 'utf8'));
  const auth = new URL(emulators.auth);
  const out = [
    { name: 'AUTH', host: auth.hostname, port: Number(auth.port) },
    { name: 'FIRESTORE', host: emulators.firestore.host, port: emulators.firestore.port },
  ];
  if (emulators.storage) out.push({ name: 'STORAGE', host: emulators.storage.host, port: emulators.storage.port });
  return out;
}

/** Parses the KEY=VALUE lines of an emulators.mjs env file. */
export function readEnvFile(file) {
  const env = {};
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const at = line.indexOf('=');
    if (at > 0) env[line.slice(0, at)] = line.slice(at + 1);
  }
  return env;
}

function parseTarget(text, what) {
  const m = /^([0-9.]+|localhost):(\d+)$/.exec(text ?? '');
  if (!m) fail(`${what} is not host:port (${JSON.stringify(text)}); is the env file from emulators.mjs?`);
  return { host: m[1], port: Number(m[2]) };
}

function listen(from, to) {
  return new Promise((resolve, reject) => {
    const server = createServer((client) => {
      const upstream = createConnection(to.port, to.host);
      client.pipe(upstream);
      upstream.pipe(client);
      const close = () => {
        client.destroy();
        upstream.destroy();
      };
      client.on('error', close);
      upstream.on('error', close);
      client.on('close', close);
      upstream.on('close', close);
    });
    server.once('error', (err) => {
      if (err.code === 'EADDRINUSE') {
        reject(
          new Error(
            `port ${from.port} (${from.name}, fixed in firebaseConfig.emulators.json for the firebase-e2e build) is in use by another process`,
          ),
        );
      } else reject(err);
    });
    server.listen(from.port, from.host, () => resolve(server));
  });
}

async function main() {
  const argv = process.argv.slice(2);
  let envFile = null;
  let readyFile = null;
  let check = false;
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--env') envFile = argv[++i];
    else if (argv[i] === '--ready') readyFile = argv[++i];
    else if (argv[i] === '--check') check = true;
    else fail(`unknown argument ${argv[i]} (expected --env FILE [--ready FILE], or --check)`);
  }
  if (check) {
    try {
      for (const from of fixedEndpoints()) {
        const probe = await listen(from, from);
        await new Promise((r) => probe.close(r));
      }
    } catch (err) {
      fail(err.message);
    }
    return;
  }
  if (!envFile) fail('--env FILE is required');
  const env = readEnvFile(envFile);
  const servers = [];
  try {
    for (const from of fixedEndpoints()) {
      const to = parseTarget(env[`ORVANTI_EMULATOR_${from.name}`], `ORVANTI_EMULATOR_${from.name}`);
      servers.push(await listen(from, to));
    }
  } catch (err) {
    fail(err.message);
  }
  const stop = () => {
    for (const s of servers) s.close();
    process.exit(0);
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
  if (readyFile) {
    writeFileSync(`${readyFile}.tmp`, 'FORWARD_READY=1\n');
    renameSync(`${readyFile}.tmp`, readyFile);
  } else process.stdout.write('FORWARD_READY=1\n');
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  main().catch((e) => fail(e && e.stack ? e.stack : String(e)));
}
