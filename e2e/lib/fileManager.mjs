// A session bus of the test's own (a dbus-daemon with nothing to start on
// demand) and, on it, a file manager that records what it is asked to show
// (file_manager_recorder.py). Pass `env` to startApp so the app talks to
// this bus only; stop() ends both, by their ids.
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './page.mjs';

const RECORDER = join(dirname(fileURLToPath(import.meta.url)), 'file_manager_recorder.py');

function busConfig(socketDir) {
  return `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${socketDir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;
}

/** Answers the first line `proc` writes to standard output. */
function firstLine(proc, what) {
  return new Promise((resolveLine, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what}: no answer`)), 10000);
    proc.stdout.on('data', (chunk) => {
      text += chunk;
      const end = text.indexOf('\n');
      if (end >= 0) {
        clearTimeout(timer);
        resolveLine(text.slice(0, end).trim());
      }
    });
    proc.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} ended (status ${code})`));
    });
  });
}

function stopProc(proc) {
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    proc.once('exit', () => done());
    proc.kill('SIGTERM');
  });
}

/**
 * Starts the bus under `root` (a temporary folder the caller owns):
 * {env, address, startFileManager(), stopFileManager(), calls(), stop()}.
 * calls() gives the recorded calls, [{method, uris, startupId}].
 */
export async function privateBus(root) {
  const dir = join(root, 'bus');
  mkdirSync(dir, { recursive: true });
  const config = join(dir, 'bus.conf');
  writeFileSync(config, busConfig(dir));
  // Its standard error only says that it may not raise its file limit.
  const daemon = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await firstLine(daemon, 'dbus-daemon');
  const env = { DBUS_SESSION_BUS_ADDRESS: address };
  const callsFile = join(dir, 'show-items.jsonl');
  let recorder = null;

  return {
    env,
    address,
    async startFileManager() {
      recorder = spawn(RECORDER, [callsFile], {
        stdio: ['ignore', 'pipe', 'inherit'],
        env: { ...process.env, ...env },
      });
      const line = await firstLine(recorder, 'the file manager recorder');
      if (line !== 'ready') throw new Error(`the file manager recorder said: ${line}`);
    },
    stopFileManager: async () => {
      await stopProc(recorder);
      recorder = null;
    },
    calls() {
      try {
        return readFileSync(callsFile, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
      } catch {
        return [];
      }
    },
    waitForCalls(n) {
      return waitFor(() => (this.calls().length >= n ? this.calls() : null), `${n} ShowItems call(s)`);
    },
    async stop() {
      await stopProc(recorder);
      await stopProc(daemon);
    },
  };
}
