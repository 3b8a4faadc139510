import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  CALL_EVENT,
  HOST_EVENT,
  MAX_REQUEST_BYTES,
  NO_BRIDGE_TIMEOUT_MS,
  REPLY_EVENT,
  bridgeRequest,
  onHostEvent,
  resetBridgeForTests,
} from './bridge';
import { HostError, base64ToBytes, hostCall, readFileBytes, showOpenDialog } from './index';

interface Envelope {
  id: number;
  method: string;
  args: Record<string, unknown>;
  token?: string | null;
}

/**
 * A stand-in for the host's bridge script: it takes every call (cancelling the
 * event, as the real one does) and keeps the envelopes for the test to answer.
 */
function installHost() {
  const received: Envelope[] = [];
  const listener = (event: Event) => {
    event.preventDefault();
    received.push(JSON.parse((event as CustomEvent<string>).detail) as Envelope);
  };
  document.addEventListener(CALL_EVENT, listener);
  const reply = (text: string) => document.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: text }));
  return {
    received,
    reply,
    answer: (id: number, value: unknown) => reply(JSON.stringify({ id, ok: true, value })),
    fail: (id: number, code: string, message: string) =>
      reply(JSON.stringify({ id, ok: false, error: { code, message } })),
    event: (text: string) => document.dispatchEvent(new CustomEvent(HOST_EVENT, { detail: text })),
    remove: () => document.removeEventListener(CALL_EVENT, listener),
  };
}

let host: ReturnType<typeof installHost>;

beforeEach(() => {
  resetBridgeForTests();
  host = installHost();
});

afterEach(() => {
  host.remove();
  vi.useRealTimers();
});

describe('bridgeRequest', () => {
  it('sends one envelope per call and settles each call with the reply of its own id', async () => {
    const first = bridgeRequest({ method: 'openPath', args: { path: '/tmp' } });
    const second = bridgeRequest({ method: 'store.get', args: { path: 'users/u' }, token: null });
    expect(host.received.map(({ method, args, token }) => ({ method, args, token }))).toEqual([
      { method: 'openPath', args: { path: '/tmp' }, token: undefined },
      { method: 'store.get', args: { path: 'users/u' }, token: null },
    ]);
    expect('token' in host.received[0]).toBe(false);
    const [a, b] = host.received.map((e) => e.id);
    expect(a).not.toBe(b);
    host.answer(b, 'second');
    host.fail(a, 'host/open-failed', 'no handler');
    await expect(second).resolves.toEqual({ id: b, ok: true, value: 'second' });
    await expect(first).resolves.toEqual({
      id: a,
      ok: false,
      error: { code: 'host/open-failed', message: 'no handler' },
    });
  });

  it('ignores replies that are not JSON, carry no number id or answer no pending call', async () => {
    const call = bridgeRequest({ method: 'openPath', args: {} });
    const id = host.received[0].id;
    host.reply('not json');
    host.reply(JSON.stringify({ id: String(id), ok: true, value: 'wrong' }));
    host.reply(JSON.stringify({ id: id + 1000, ok: true, value: 'stray' }));
    document.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: { id, ok: true, value: 'object detail' } }));
    host.answer(id, 'right');
    host.answer(id, 'twice');
    await expect(call).resolves.toMatchObject({ value: 'right' });
  });

  it('gives up with host/no-bridge when nothing takes the call', async () => {
    host.remove();
    vi.useFakeTimers();
    let settled = false;
    const call = bridgeRequest({ method: 'readFileBytes', args: { path: '/x' } }).then((reply) => {
      settled = true;
      return reply;
    });
    await vi.advanceTimersByTimeAsync(NO_BRIDGE_TIMEOUT_MS - 1);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(call).resolves.toMatchObject({ ok: false, error: { code: 'host/no-bridge' } });
  });

  // Each case starts the call nobody takes; the result is wrapped so that an
  // async setup does not wait for the call itself.
  it.each([
    [
      'after the host took and answered an earlier call',
      async () => {
        const first = bridgeRequest({ method: 'openPath', args: { path: '/tmp' } });
        host.answer(host.received[0].id, null);
        await first;
        host.remove();
        return { call: bridgeRequest({ method: 'auth.restore', args: { refreshToken: 'r' } }) };
      },
    ],
    [
      'when a host appears later and answers other calls',
      async () => {
        host.remove();
        const early = bridgeRequest({ method: 'auth.restore', args: { refreshToken: 'r' } });
        host = installHost();
        const later = bridgeRequest({ method: 'openPath', args: { path: '/tmp' } });
        host.answer(host.received[0].id, null);
        host.event(JSON.stringify({ event: 'snapshot', sub: 1 }));
        await later;
        return { call: early };
      },
    ],
  ])('gives up with host/no-bridge on a call nobody took, %s', async (_when, start) => {
    vi.useFakeTimers();
    const { call } = await start();
    let settled = false;
    void call.then(() => {
      settled = true;
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(NO_BRIDGE_TIMEOUT_MS);
    await expect(call).resolves.toMatchObject({ ok: false, error: { code: 'host/no-bridge' } });
  });

  it('waits as long as the host needs once a host took the call', async () => {
    vi.useFakeTimers();
    const call = bridgeRequest({ method: 'showOpenDialog', args: {} });
    await vi.advanceTimersByTimeAsync(NO_BRIDGE_TIMEOUT_MS * 20);
    host.answer(host.received[0].id, '/home/ana/notes.txt');
    await expect(call).resolves.toMatchObject({ ok: true, value: '/home/ana/notes.txt' });
  });
});

describe('the request size cap', () => {
  const utf8Bytes = (text: string) => new TextEncoder().encode(text).length;

  /** The bytes an upload request's envelope adds around its payload, for the id the next call gets. */
  function envelopeOverhead(): number {
    for (;;) {
      void bridgeRequest({ method: 'storage.upload', args: { base64: '' } });
      const probe = host.received[host.received.length - 1];
      const nextId = probe.id + 1;
      if (String(nextId).length === String(probe.id).length) {
        return utf8Bytes(JSON.stringify({ ...probe, id: nextId }));
      }
    }
  }

  it('is the host’s 32 MiB', () => {
    expect(MAX_REQUEST_BYTES).toBe(32 * 1024 * 1024);
  });

  // One case per way of counting: plain ASCII, two-byte, three-byte and
  // surrogate-pair characters, each just over the cap in UTF-8 bytes while
  // far under it in string length where it can be.
  it.each([
    ['ASCII, exactly at the cap', 'A', 0, true],
    ['ASCII, one byte over', 'A', 1, false],
    ['two-byte characters, one over', 'é', 2, false],
    ['three-byte characters, one over', '€', 3, false],
    ['surrogate pairs, one over', '😀', 4, false],
  ])('%s', async (_name, unit, over, sent) => {
    const room = MAX_REQUEST_BYTES - envelopeOverhead();
    const unitBytes = utf8Bytes(unit);
    // `over` bytes past the cap: fill with the unit, the rest with ASCII.
    const count = Math.floor((room + over) / unitBytes);
    const payload = unit.repeat(count) + 'A'.repeat(room + over - count * unitBytes);
    expect(utf8Bytes(payload)).toBe(room + over);
    const before = host.received.length;
    const call = bridgeRequest({ method: 'storage.upload', args: { base64: payload } });
    expect(host.received.length - before).toBe(sent ? 1 : 0);
    if (sent) {
      const envelope = host.received[host.received.length - 1];
      expect(utf8Bytes(JSON.stringify(envelope))).toBe(MAX_REQUEST_BYTES);
      host.answer(envelope.id, { fullPath: 'avatars/u' });
      await expect(call).resolves.toMatchObject({ ok: true });
      return;
    }
    // Settled at once, without waiting for a host or a timeout.
    await expect(call).resolves.toMatchObject({
      ok: false,
      error: { code: 'host/bad-request', message: expect.stringContaining('32 MiB') as string },
    });
  });

  it('makes the host call reject with a HostError', async () => {
    const call = hostCall('readFileBytes', { path: 'x'.repeat(MAX_REQUEST_BYTES) });
    await expect(call).rejects.toBeInstanceOf(HostError);
    await expect(call).rejects.toMatchObject({ code: 'host/bad-request' });
    expect(host.received).toHaveLength(0);
  });
});

describe('onHostEvent', () => {
  it('hands every well-formed event to each listener until it is removed, whatever another listener does', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const seen: unknown[] = [];
    const removeThrowing = onHostEvent(() => {
      throw new Error('listener fault');
    });
    const remove = onHostEvent((event) => seen.push(event));
    host.event(JSON.stringify({ event: 'snapshot', sub: 3, exists: false, id: 'u' }));
    host.event('{"sub": 4}');
    host.event('garbage');
    remove();
    removeThrowing();
    host.event(JSON.stringify({ event: 'snapshot', sub: 5 }));
    expect(seen).toEqual([{ event: 'snapshot', sub: 3, exists: false, id: 'u' }]);
  });
});

describe('host calls', () => {
  it('rejects with a HostError that carries the host’s code and message', async () => {
    const call = hostCall('openPath', { path: 'nowhere' });
    host.fail(host.received[0].id, 'host/open-failed', 'Cannot open "nowhere"');
    const error = (await call.catch((e: unknown) => e)) as HostError;
    expect(error).toBeInstanceOf(HostError);
    expect([error.code, error.message]).toEqual(['host/open-failed', 'Cannot open "nowhere"']);
  });

  it('turns readFileBytes’ base64 into the exact bytes', async () => {
    const bytes = Uint8Array.from([0, 1, 127, 128, 254, 255, 10, 13]);
    const call = readFileBytes('/data/file.bin');
    expect(host.received[0]).toMatchObject({ method: 'readFileBytes', args: { path: '/data/file.bin' } });
    host.answer(host.received[0].id, { base64: Buffer.from(bytes).toString('base64') });
    expect(await call).toEqual(bytes);
  });

  it.each([
    ['readFileBytes', () => readFileBytes('/x'), { bytes: [1, 2] }],
    ['readFileBytes', () => readFileBytes('/x'), null],
    ['showOpenDialog', () => showOpenDialog(), 42],
  ])('%s rejects an answer of the wrong shape', async (_name, start, value) => {
    const call = start();
    host.answer(host.received[0].id, value);
    await expect(call).rejects.toMatchObject({ code: 'host/bad-reply' });
  });

  it('showOpenDialog passes its options and answers a path or null', async () => {
    const options = { directory: false, filters: [{ name: 'Docs', extensions: ['pdf', 'txt'] }] };
    const chosen = showOpenDialog(options);
    const cancelled = showOpenDialog();
    expect(host.received.map((e) => e.args)).toEqual([{ options }, {}]);
    host.answer(host.received[0].id, '/home/ana/a.pdf');
    host.answer(host.received[1].id, null);
    expect(await chosen).toBe('/home/ana/a.pdf');
    expect(await cancelled).toBeNull();
  });

  it.each([
    ['', []],
    ['AA==', [0]],
    ['/w', [255]],
    ['aGk', [104, 105]],
    ['aGk=', [104, 105]],
  ])('base64ToBytes(%j)', (text, bytes) => {
    expect([...base64ToBytes(text)]).toEqual(bytes);
  });
});
