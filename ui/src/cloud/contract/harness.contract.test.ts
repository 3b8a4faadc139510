// The harness transport itself, with a stand-in program in place of the
// harness binary: what a process writes before it exits reaches its calls.
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startHarness } from './harness-transport';

let dir: string;

beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), 'orvanti-harness-transport-'));
});

afterAll(() => {
  rmSync(dir, { recursive: true, force: true });
});

/**
 * A program that reads one request line, writes `lines` and exits 3. With
 * `late`, a child it leaves behind writes them a moment after it exited,
 * on the same output: the output ends later than the process.
 */
function program(name: string, lines: string[], late = false): string {
  const path = join(dir, name);
  const body = lines.map((l) => `printf '%s\\n' '${l}'`).join('\n');
  const writes = late ? `(\nsleep 0.3\n${body}\n) &` : body;
  writeFileSync(path, `#!/bin/sh\nread -r request\n${writes}\nexit 3\n`);
  chmodSync(path, 0o755);
  return path;
}

describe('harness transport', () => {
  it.each([
    ['right before it exits', false],
    ['after it exited, through output it left open', true],
  ])('hands the replies and events a process writes %s to their calls', async (_when, late) => {
    // Enough events ahead of the reply that some are still in the pipe when the process exits.
    const filler = 'x'.repeat(1000);
    const events = Array.from({ length: 300 }, (_, i) => JSON.stringify({ event: 'snapshot', sub: i, filler }));
    const binary = program(
      `answers-${String(late)}`,
      [...events, JSON.stringify({ id: 1, ok: true, value: 'last' })],
      late,
    );
    const h = startHarness(binary, {});
    let seen = 0;
    h.transport.onEvent(() => seen++);
    await h.started;
    expect(seen).toBe(events.length);
    const after = await h.transport.call({ method: 'store.get', args: { path: 'templates/0' }, token: null });
    expect(after).toMatchObject({ ok: false, error: { code: 'harness/gone' } });
    expect(await h.close()).toBe(3);
  });

  it('fails the calls a process left unanswered, and every call after it is gone', async () => {
    const h = startHarness(program('exits-silently', []), {});
    await expect(h.started).rejects.toThrow(/did not start \(the harness exited \(code 3\)\)/);
    const later = await h.transport.call({ method: 'store.get', args: { path: 'templates/0' }, token: null });
    expect(later).toMatchObject({ ok: false, error: { code: 'harness/gone' } });
  });
});
