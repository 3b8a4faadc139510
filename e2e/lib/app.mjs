// Starts the real Orvanti executable under WebKitWebDriver and hands back a
// selenium-webdriver session on its one window.
//
//   const app = await startApp();            // fresh data directory
//   await app.driver.getTitle();             // "Orvanti"
//   await app.stop();                        // always; safe to call twice
//
// startApp(options) → Promise<App>
//   options.binary      the executable (default <repo>/build/release/bin/orvanti,
//                       or $ORVANTI_BINARY). A Firebase-built binary works the same.
//   options.dataDir     ORVANTI_DATA_DIR for the app. When given, the caller owns
//                       it (it is kept, so a second startApp can reuse it); when
//                       absent a fresh temporary folder is made and removed by stop().
//   options.env         extra environment for the app: name → text, or undefined
//                       to remove a variable the test process has.
//   options.args        command-line arguments for the app (default none).
//   options.waitForRoot wait until the interface has drawn into #root (default true).
//
// The App:
//   driver              the selenium WebDriver session (browser name "Orvanti").
//   dataDir             the data directory in use.
//   logs()              → Promise<{console: string[], output: string}>: the page's
//                       console lines so far ("Local lang: en") and everything the
//                       app and its driver wrote to stdout/stderr.
//   consoleLines()      → Promise<string[]>: the console part alone.
//   hostCallMethods()   → Promise<string[]>: the method of every host call the page
//                       sent since start (no arguments are kept: they may carry
//                       passwords or tokens).
//   output()            → string: stdout/stderr so far, from the first line.
//   outputConsole()     → string[]: the page's console lines as the app wrote them
//                       to its output, in order, from the very first drawing
//                       ("Local lang: en"; the web view's source prefix dropped).
//   exitStatus()        → number | null: the app's exit status once it has ended.
//   waitForExit(ms)     → Promise<number | null>: waits until the app has ended.
//   appPid()            → number | null: the app's process id.
//   driverPid()         → number | null: WebKitWebDriver's process id.
//   stop()              ends the session, the driver and the app (by their ids),
//                       removes the temporary folders it made.
//
// Console lines: WebKitGTK's driver has no log endpoint. Two records exist:
// a small script installed right after the session starts records
// console.log/info/warn/error/debug with their arguments as the page made them
// (logs(), consoleLines()); lines written before that moment (the very first
// drawing) are not in it. Under automation the app also writes every console
// message to its output (outputConsole()), from the first drawing on.
//
// Failure reports: the app's output that withApp and startApp add to an error
// passes through redact() (lib/secrets.mjs), so a registered session marker
// is never printed.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, readFileSync, existsSync, chmodSync, readdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { Builder } from 'selenium-webdriver';
import { CONSOLE_CAPTURE, readCapture } from './page.mjs';
import { redact } from './secrets.mjs';

export const repoRoot = process.env.ORVANTI_ROOT || resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const defaultBinary = process.env.ORVANTI_BINARY || join(repoRoot, 'build', 'release', 'bin', 'orvanti');

/** A TCP port nobody listens on right now. */
export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

/** A fresh temporary folder; the caller removes it (removeDir). */
export function tempDir(prefix = 'orvanti-e2e-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

/**
 * Removes a temporary folder. A process that is still ending (WebKit's
 * helpers after the driver's group was stopped) may write into it meanwhile,
 * which fails one pass with ENOTEMPTY: the removal is tried again then.
 */
export function removeDir(dir) {
  if (dir) rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

/**
 * Ids of the running processes whose environment names this data directory:
 * the app and every helper it started (WebKit's web and network processes
 * inherit the environment), as "pid command line" texts. `except` leaves
 * out these pids (the driver, which has the same environment).
 */
export function processesUsing(dataDir, except = []) {
  const needle = Buffer.from(`\0ORVANTI_DATA_DIR=${dataDir}\0`);
  const found = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid || except.includes(Number(name))) continue;
    try {
      const env = Buffer.concat([Buffer.from([0]), readFileSync(`/proc/${name}/environ`), Buffer.from([0])]);
      if (!env.includes(needle)) continue;
      const cmd = readFileSync(`/proc/${name}/cmdline`, 'utf8').replaceAll('\0', ' ').trim();
      found.push(`${name} ${cmd}`);
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

function alive(pid) {
  if (!pid) return false;
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Drivers still running, so that an interrupted test run takes them (and the
// apps they started, in the same process group) down with it.
const liveDrivers = new Map(); // driver pid → temporary folders to remove
function killLiveDrivers() {
  for (const [pid, dirs] of liveDrivers) {
    try {
      process.kill(-pid, 'SIGKILL');
    } catch {
      // already gone
    }
    for (const dir of dirs) removeDir(dir);
  }
  liveDrivers.clear();
}
process.on('exit', killLiveDrivers);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    killLiveDrivers();
    process.exit(128 + ({ SIGINT: 2, SIGTERM: 15, SIGHUP: 1 }[signal] ?? 0));
  });
}

async function waitUntil(check, ms, step = 50) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() >= end) return value;
    await sleep(step);
  }
}

// The driver starts this script in place of the app: it runs the app as its
// child, records the app's pid and exit status, and passes SIGTERM on, so a
// test can see how the process ended.
function writeLauncher(runDir, binary) {
  const launcher = join(runDir, 'launch-app');
  const q = (s) => `'${String(s).replaceAll("'", "'\\''")}'`;
  writeFileSync(
    launcher,
    `#!/bin/sh
${q(binary)} "$@" &
pid=$!
echo "$pid" > ${q(join(runDir, 'app.pid'))}
trap 'kill -TERM "$pid" 2>/dev/null' TERM INT HUP
while :; do
  wait "$pid"
  status=$?
  kill -0 "$pid" 2>/dev/null || break
done
echo "$status" > ${q(join(runDir, 'app.status.tmp'))}
mv ${q(join(runDir, 'app.status.tmp'))} ${q(join(runDir, 'app.status'))}
exit "$status"
`,
  );
  chmodSync(launcher, 0o755);
  return launcher;
}

// WebKit writes each console message as one line
// "<source>:<line>:<column>: CONSOLE <LEVEL> <text>".
const CONSOLE_LINE = /^(?:.*?: )?CONSOLE (?:LOG|INFO|WARN|ERROR|DEBUG) (.*)$/gm;

/** The console messages in the app's output, in order, without the prefix. */
export function consoleInOutput(output) {
  return [...output.matchAll(CONSOLE_LINE)].map((m) => m[1]);
}

async function driverReady(url) {
  try {
    const res = await fetch(`${url}/status`, { signal: AbortSignal.timeout(1000) });
    if (!res.ok) return false;
    const body = await res.json();
    return body?.value?.ready !== false;
  } catch {
    return false;
  }
}

/** Starts the app under WebKitWebDriver; see the header for options and the result. */
export async function startApp(options = {}) {
  const binary = options.binary ?? defaultBinary;
  if (!existsSync(binary)) throw new Error(`startApp: no executable at ${binary} (run make build)`);
  const ownsDataDir = options.dataDir === undefined;
  const dataDir = options.dataDir ?? tempDir('orvanti-e2e-data-');
  const runDir = tempDir('orvanti-e2e-run-');
  const launcher = writeLauncher(runDir, binary);

  const env = { ...process.env, ORVANTI_AUTOMATION: '1', ORVANTI_DATA_DIR: dataDir };
  for (const [name, value] of Object.entries(options.env ?? {})) {
    if (value === undefined) delete env[name];
    else env[name] = String(value);
  }

  let output = '';
  let driverProc = null;
  let driver = null;
  let stopped = false;
  const consoleSeen = [];
  const callsSeen = [];

  const readStatus = () => {
    try {
      return Number(readFileSync(join(runDir, 'app.status'), 'utf8').trim());
    } catch {
      return null;
    }
  };
  const appPid = () => {
    try {
      return Number(readFileSync(join(runDir, 'app.pid'), 'utf8').trim()) || null;
    } catch {
      return null;
    }
  };

  async function pullCapture() {
    if (!driver || stopped) return;
    try {
      const { lines, calls } = await readCapture(driver);
      consoleSeen.push(...lines);
      callsSeen.push(...calls);
    } catch {
      // The window may be gone; what was pulled before stays.
    }
  }

  async function stop() {
    if (stopped) return;
    stopped = true;
    if (driver) {
      try {
        await driver.quit();
      } catch {
        // Already closed (the window was closed by the test).
      }
    }
    // The driver closes the app; whatever is still running goes by its id.
    const pid = appPid();
    if (!(await waitUntil(() => !alive(pid), 5000))) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // gone meanwhile
      }
    }
    if (driverProc && driverProc.exitCode === null && driverProc.signalCode === null) {
      const exited = new Promise((r) => driverProc.once('exit', r));
      try {
        process.kill(-driverProc.pid, 'SIGTERM');
      } catch {
        // gone meanwhile
      }
      const done = await Promise.race([exited.then(() => true), sleep(3000).then(() => false)]);
      if (!done) {
        try {
          process.kill(-driverProc.pid, 'SIGKILL');
        } catch {
          // gone meanwhile
        }
      }
    }
    if (driverProc) liveDrivers.delete(driverProc.pid);
    removeDir(runDir);
    if (ownsDataDir) removeDir(dataDir);
  }

  try {
    const port = await freePort();
    const url = `http://127.0.0.1:${port}`;
    driverProc = spawn(options.driverBinary ?? 'WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env,
      detached: true, // its own process group, so stop() reaches the app's helpers too
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    if (driverProc.pid) liveDrivers.set(driverProc.pid, ownsDataDir ? [runDir, dataDir] : [runDir]);
    driverProc.stdout.on('data', (d) => (output += d));
    driverProc.stderr.on('data', (d) => (output += d));
    const spawnFailed = new Promise((_, reject) => driverProc.once('error', reject));
    spawnFailed.catch(() => {});
    const ready = await Promise.race([waitUntil(() => driverReady(url), 10000, 100), spawnFailed]);
    if (!ready) throw new Error(`WebKitWebDriver did not come up on port ${port}:\n${output}`);

    driver = await new Builder()
      .disableEnvironmentOverrides()
      .usingServer(url)
      .withCapabilities({
        browserName: 'Orvanti',
        'webkitgtk:browserOptions': { binary: launcher, args: options.args ?? [] },
      })
      .build();

    if (options.waitForRoot !== false) {
      const drawn = await waitUntil(
        () =>
          driver
            .executeScript("return document.readyState === 'complete' && !!document.getElementById('root')?.firstChild")
            .catch(() => false),
        15000,
        100,
      );
      if (!drawn) throw new Error('the interface did not draw into #root');
    }
    await driver.executeScript(CONSOLE_CAPTURE);
  } catch (err) {
    await stop();
    err.message = `${redact(err.message)}\n--- app output ---\n${redact(output)}`;
    throw err;
  }

  return {
    driver,
    dataDir,
    async logs() {
      await pullCapture();
      return { console: [...consoleSeen], output };
    },
    async consoleLines() {
      await pullCapture();
      return [...consoleSeen];
    },
    async hostCallMethods() {
      await pullCapture();
      return [...callsSeen];
    },
    output: () => output,
    outputConsole: () => consoleInOutput(output),
    exitStatus: readStatus,
    waitForExit: (ms = 10000) => waitUntil(() => readStatus() !== null, ms).then(() => readStatus()),
    appPid,
    appAlive: () => alive(appPid()),
    driverPid: () => driverProc?.pid ?? null,
    stop,
  };
}

/**
 * Closes the app's one window as a user would (the driver's close of the
 * only window) and waits until the process has ended; answers its exit
 * status. Use it before restarting on the same data directory, so the app
 * ends normally and not by the driver's signal.
 */
export async function closeWindow(app, timeoutMs = 15000) {
  await app.driver.close().catch(() => {
    // The session may vanish with the window before the driver answers.
  });
  return app.waitForExit(timeoutMs);
}

/**
 * Runs fn(app) on a freshly started app and always stops it afterwards.
 * The usual shape of a test: `await withApp({}, async (app) => { ... })`.
 */
export async function withApp(options, fn) {
  const app = await startApp(options);
  try {
    return await fn(app);
  } catch (err) {
    // What the app said helps more than the assertion alone.
    // Redacted before it is cut, so no part of a secret survives the cut.
    const tail = redact(app.output()).slice(-4000);
    const how = app.appAlive() ? 'still running' : `ended (status ${app.exitStatus()})`;
    err.message = `${redact(err.message)}\n--- app ${how}; output ---\n${tail}`;
    throw err;
  } finally {
    await app.stop();
  }
}
