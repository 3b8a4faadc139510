// A transport to the embedded backend through the harness binary: one child
// process, one JSON request per line on its stdin, replies and events as JSON
// lines on its stdout. Events are handed to the listeners in the order they
// arrive, which is before the reply they were caused by.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { createInterface } from 'node:readline';
import type { Reply, Request, HostEvent, Transport } from '../backends/local/transport';

export interface HarnessProcess {
  transport: Transport;
  /** Closes stdin and waits for the process to exit; answers its exit code. */
  close(): Promise<number | null>;
  /** What the process wrote on stderr so far (for failure messages). */
  stderr(): string;
  /**
   * Settles once the process answers a first request; rejects, with what it
   * wrote on stderr, when it cannot be started or ends before answering.
   */
  started: Promise<void>;
}

export function startHarness(binary: string, env: Record<string, string>): HarnessProcess {
  const child: ChildProcessWithoutNullStreams = spawn(binary, [], {
    env: { ...process.env, ...env },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let nextId = 1;
  let err = '';
  let exited = false;
  const pending = new Map<number, (reply: Reply) => void>();
  const listeners = new Set<(event: HostEvent) => void>();
  child.stderr.on('data', (d: Buffer) => {
    err += d.toString();
    if (err.length > 20000) err = err.slice(-20000);
  });
  const failAll = (message: string) => {
    for (const [id, settle] of pending) settle({ id, ok: false, error: { code: 'harness/gone', message } });
    pending.clear();
  };
  // A write to a process that is gone fails through the close handler below.
  child.stdin.on('error', () => {});
  child.on('exit', () => {
    exited = true;
  });
  // 'close' comes after stdout has ended, so every reply the process wrote
  // before it exited has been handed to its call by then.
  child.on('close', (code) => {
    exited = true;
    failAll(`the harness exited (code ${code})`);
  });
  child.on('error', (e) => {
    exited = true;
    failAll(`the harness could not be started: ${e.message}`);
  });
  const lines = createInterface({ input: child.stdout });
  lines.on('line', (line) => {
    if (!line.trim()) return;
    let msg: Record<string, unknown>;
    try {
      msg = JSON.parse(line) as Record<string, unknown>;
    } catch {
      err += `\n[unparsable line from the harness] ${line.slice(0, 200)}`;
      return;
    }
    if (typeof msg.event === 'string') {
      for (const l of [...listeners]) l(msg as HostEvent);
      return;
    }
    const id = typeof msg.id === 'number' ? msg.id : null;
    if (id !== null && pending.has(id)) {
      const settle = pending.get(id)!;
      pending.delete(id);
      settle(msg as unknown as Reply);
    }
  });
  const transport: Transport = {
    call(request: Request): Promise<Reply> {
      const id = nextId++;
      if (exited) {
        return Promise.resolve({
          id,
          ok: false,
          error: { code: 'harness/gone', message: 'the harness is not running' },
        });
      }
      return new Promise((resolve) => {
        pending.set(id, resolve);
        child.stdin.write(`${JSON.stringify({ id, ...request })}\n`);
      });
    },
    onEvent(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  // Any answer from the backend (here a refusal: nobody is signed in) shows
  // that it opened its database and reads requests.
  const started = transport.call({ method: 'store.get', args: { path: 'templates/0' }, token: null }).then((reply) => {
    if (!reply.ok && reply.error?.code === 'harness/gone') {
      throw new Error(
        `${binary} did not start (${reply.error.message}); build the release preset first. stderr: ${err.slice(-2000)}`,
      );
    }
  });
  return {
    transport,
    started,
    stderr: () => err,
    close: () =>
      new Promise((resolve) => {
        if (exited) return resolve(child.exitCode);
        child.once('exit', (code) => resolve(code));
        child.stdin.end();
        setTimeout(() => child.kill('SIGKILL'), 5000).unref();
      }),
  };
}
