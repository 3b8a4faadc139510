import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CALL_EVENT, REPLY_EVENT, resetBridgeForTests } from './bridge';
import {
  HostError,
  MAX_WRITE_BYTES,
  base64ToBytes,
  bytesToBase64,
  checkPaths,
  showInFileManager,
  showSaveDialog,
  writeFileBytes,
} from './index';

interface Call {
  method: string;
  args: Record<string, unknown>;
}
type Answer = { value: unknown } | { error: { code: string; message: string } };

/**
 * The host as the page meets it: it takes each call event, records it and
 * answers at once with what `answer` gives for it.
 */
function fakeHost(answer: (call: Call) => Answer) {
  const calls: Call[] = [];
  const listener = (event: Event) => {
    event.preventDefault();
    const { id, method, args } = JSON.parse((event as CustomEvent<string>).detail) as Call & { id: number };
    calls.push({ method, args });
    const a = answer({ method, args });
    const reply = 'value' in a ? { id, ok: true, value: a.value } : { id, ok: false, error: a.error };
    queueMicrotask(() => document.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: JSON.stringify(reply) })));
  };
  document.addEventListener(CALL_EVENT, listener);
  return { calls, remove: () => document.removeEventListener(CALL_EVENT, listener) };
}

let host: ReturnType<typeof fakeHost> | undefined;
const serve = (answer: (call: Call) => Answer) => (host = fakeHost(answer));

beforeEach(() => resetBridgeForTests());
afterEach(() => host?.remove());

async function rejection(p: Promise<unknown>): Promise<HostError> {
  const err = await p.then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(err).toBeInstanceOf(HostError);
  return err as HostError;
}

describe('checkPaths', () => {
  it('sends every path in one call and answers in the same order', async () => {
    serve(({ args }) => ({ value: { exists: (args.paths as string[]).map((p) => p.startsWith('/here')) } }));
    const paths = ['/here/a', '~/gone', '/here/b', 'x/y'];
    expect(await checkPaths(paths)).toEqual([true, false, true, false]);
    expect(host!.calls).toEqual([{ method: 'checkPaths', args: { paths } }]);
  });

  it.each([
    ['no list', { value: { exists: 'yes' } }],
    ['one answer short', { value: { exists: [true] } }],
    ['not booleans', { value: { exists: [1, 0] } }],
    ['nothing', { value: null }],
  ])('rejects a reply with %s', async (_what, answer) => {
    serve(() => answer);
    expect((await rejection(checkPaths(['/a', '/b']))).code).toBe('host/bad-reply');
  });

  it("passes the host's refusal on", async () => {
    serve(() => ({ error: { code: 'host/bad-request', message: 'At most 10000 paths can be checked at once' } }));
    const err = await rejection(checkPaths(Array<string>(10001).fill('/a')));
    expect([err.code, err.message]).toEqual(['host/bad-request', 'At most 10000 paths can be checked at once']);
  });
});

describe('showInFileManager', () => {
  it('sends the path and passes a refusal on', async () => {
    serve(({ args }) =>
      args.path === 'docs'
        ? { error: { code: 'host/bad-request', message: 'docs is a relative path' } }
        : { value: null },
    );
    await showInFileManager('~/report.pdf');
    expect((await rejection(showInFileManager('docs'))).code).toBe('host/bad-request');
    expect(host!.calls).toEqual([
      { method: 'showInFileManager', args: { path: '~/report.pdf' } },
      { method: 'showInFileManager', args: { path: 'docs' } },
    ]);
  });
});

describe('showSaveDialog', () => {
  it('sends its options and answers the path or null', async () => {
    const answers: unknown[] = ['/home/u/board.json', null];
    serve(() => ({ value: answers.shift() }));
    const options = { suggestedName: 'board.json', filters: [{ name: 'Backup', extensions: ['json'] }] };
    expect(await showSaveDialog(options)).toBe('/home/u/board.json');
    expect(await showSaveDialog()).toBeNull();
    expect(host!.calls).toEqual([
      { method: 'showSaveDialog', args: { options } },
      { method: 'showSaveDialog', args: {} },
    ]);
  });

  it('rejects an answer that is not a path', async () => {
    serve(() => ({ value: 42 }));
    expect((await rejection(showSaveDialog())).code).toBe('host/bad-reply');
  });
});

describe('writeFileBytes', () => {
  it('sends the whole content as base64, across the encoder chunks', async () => {
    serve(() => ({ value: null }));
    const bytes = new Uint8Array(0x8000 * 2 + 1);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7919) % 256;
    await writeFileBytes('/home/u/board.json', bytes);
    const [call] = host!.calls;
    expect(call.method).toBe('writeFileBytes');
    expect(call.args.path).toBe('/home/u/board.json');
    expect(base64ToBytes(call.args.data as string)).toEqual(bytes);
  });

  it('refuses a file over the cap without calling the host', async () => {
    serve(() => ({ value: null }));
    const err = await rejection(writeFileBytes('/home/u/big', new Uint8Array(MAX_WRITE_BYTES + 1)));
    expect(err.code).toBe('host/too-large');
    expect(host!.calls).toEqual([]);
  });

  it("passes the host's refusal of a path not chosen on", async () => {
    serve(() => ({ error: { code: 'host/not-allowed', message: 'Only the file just chosen in the save dialog' } }));
    expect((await rejection(writeFileBytes('/etc/passwd', new Uint8Array([1])))).code).toBe('host/not-allowed');
  });
});

describe('bytesToBase64', () => {
  it.each([
    ['', ''],
    ['f', 'Zg=='],
    ['fo', 'Zm8='],
    ['foo', 'Zm9v'],
    ['foob', 'Zm9vYg=='],
    ['fooba', 'Zm9vYmE='],
    ['foobar', 'Zm9vYmFy'],
  ])('encodes %j as %j', (text, base64) => {
    expect(bytesToBase64(new TextEncoder().encode(text))).toBe(base64);
  });

  it('round-trips every byte value', () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    expect(bytesToBase64(all)).toBe(Buffer.from(all).toString('base64'));
    expect(base64ToBytes(bytesToBase64(all))).toEqual(all);
  });
});
