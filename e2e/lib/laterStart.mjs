// Starts of the app as a user makes them, outside WebKitWebDriver (a later
// start on a running window's data folder, say), and the X windows' focus
// and stacking they are judged by (xdotool, xwininfo, xmessage).
//
//   const later = startPlain(['--search'], appEnv({ ...bus.env, ORVANTI_DATA_DIR: dataDir }));
//   await ended(later, 'orvanti --search');   // status 0 within 10 s, or the test fails
//   const other = await otherWindowOnTop();   // another program's window, focused
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { defaultBinary } from './app.mjs';
import { waitFor } from './page.mjs';

/** The app's environment for a start outside the driver. */
export function appEnv(extra) {
  const env = { ...process.env, ...extra };
  delete env.ORVANTI_AUTOMATION;
  return env;
}

/**
 * Starts the app as a user would, in a process group of its own:
 * {proc, exited: Promise<status>, output(), stop()}.
 */
export function startPlain(args, env) {
  const proc = spawn(defaultBinary, args, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  proc.stdout.on('data', (d) => (output += d));
  proc.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve(signal ? signal : code)));
  return {
    proc,
    exited,
    output: () => output,
    async stop() {
      if (proc.exitCode !== null || proc.signalCode !== null) return;
      try {
        process.kill(-proc.pid, 'SIGTERM');
      } catch {
        return;
      }
      const done = await Promise.race([exited.then(() => true), sleep(5000).then(() => false)]);
      if (!done) {
        try {
          process.kill(-proc.pid, 'SIGKILL');
        } catch {
          // gone meanwhile
        }
      }
    },
  };
}

/** Asserts that `start` ends with status 0 within `ms`. */
export async function ended(start, what, ms = 10000) {
  const status = await Promise.race([start.exited, sleep(ms).then(() => 'still running')]);
  assert.equal(status, 0, `${what}: ended with ${status}; output:\n${start.output()}`);
}

/** The name of the X window that has the keyboard focus; '' when none. */
export const focusedWindowName = () => {
  try {
    return execFileSync('xdotool', ['getwindowfocus', 'getwindowname'], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
};

/** Top-level window names, topmost first. */
export const stacking = () =>
  execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' })
    .split('\n')
    .map((l) => /^\s*0x[0-9a-f]+ "([^"]*)"/.exec(l)?.[1])
    .filter(Boolean);

/** A window of another program that takes the focus and lies above the app's: {name, stop()}. */
export async function otherWindowOnTop() {
  const name = `other-${process.pid}-${Date.now()}`;
  const proc = spawn('xmessage', ['-name', name, '-title', name, 'another program'], { stdio: 'ignore' });
  const id = await waitFor(() => {
    try {
      return execFileSync('xdotool', ['search', '--name', `^${name}$`], { encoding: 'utf8' }).trim().split('\n')[0];
    } catch {
      return '';
    }
  }, 'the other window');
  execFileSync('xdotool', ['windowraise', id, 'windowfocus', '--sync', id]);
  return {
    name,
    stop: () => proc.kill('SIGTERM'),
  };
}
