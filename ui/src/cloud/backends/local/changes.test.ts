import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyChanges, ChangesMismatch, type ChangedDoc } from './changes';
import {
  collection,
  deleteApp,
  FirebaseError,
  getFirestore,
  initializeApp,
  onSnapshot,
  setDefaultTransport,
  type FirebaseApp,
  type QuerySnapshot,
} from './index';
import { keptResultsChecked } from './firestore';
import type { HostEvent, Request, Transport } from './transport';

interface Held {
  id: string;
  v: string;
}

const make = (d: ChangedDoc): Held => ({ id: d.id, v: String((d.fields.v as { stringValue: string }).stringValue) });
const doc = (index: number, id: string, v: string) => ({ index, id, fields: { v: { stringValue: v } } });
const held = (...ids: string[]): Held[] => ids.map((id) => ({ id, v: id }));
const shown = (docs: Held[]) => docs.map((d) => (d.v === d.id ? d.id : `${d.id}=${d.v}`));

describe('applyChanges', () => {
  const cases: [string, Held[], unknown, string[]][] = [
    ['an add at the front', held('a', 'b'), { removed: [], docs: [doc(0, 'n', 'n')], size: 3 }, ['n', 'a', 'b']],
    ['an add at the end', held('a', 'b'), { removed: [], docs: [doc(2, 'n', 'n')], size: 3 }, ['a', 'b', 'n']],
    ['an add to nothing', [], { removed: [], docs: [doc(0, 'n', 'n')], size: 1 }, ['n']],
    ['a change in place', held('a', 'b', 'c'), { removed: [], docs: [doc(1, 'b', 'B')], size: 3 }, ['a', 'b=B', 'c']],
    [
      'a change that moves the first to the end',
      held('a', 'b', 'c'),
      { removed: [], docs: [doc(2, 'a', 'A')], size: 3 },
      ['b', 'c', 'a=A'],
    ],
    [
      'a change that moves the last to the front',
      held('a', 'b', 'c'),
      { removed: [], docs: [doc(0, 'c', 'C')], size: 3 },
      ['c=C', 'a', 'b'],
    ],
    ['a delete', held('a', 'b', 'c'), { removed: ['b'], docs: [], size: 2 }, ['a', 'c']],
    ['everything deleted', held('a', 'b'), { removed: ['a', 'b'], docs: [], size: 0 }, []],
    [
      'a batch: deletes, adds and moves at once',
      held('a', 'b', 'c', 'd', 'e'),
      { removed: ['b', 'e'], docs: [doc(0, 'd', 'D'), doc(2, 'n', 'n'), doc(4, 'm', 'm')], size: 5 },
      ['d=D', 'a', 'n', 'c', 'm'],
    ],
  ];
  it.each(cases)('%s', (_what, before, changes, after) => {
    const kept = [...before];
    const result = applyChanges(before, changes, make);
    expect(shown(result)).toEqual(after);
    expect(before).toEqual(kept); // the result before is left as it was
    for (const d of result) {
      const old = before.find((b) => b.id === d.id);
      if (old && old.v === d.v) expect(d).toBe(old); // unchanged documents keep their objects
    }
  });

  const malformed: [string, unknown][] = [
    ['not an object', null],
    ['no size', { removed: [], docs: [] }],
    ['an id that is not text', { removed: [1], docs: [], size: 2 }],
    ['a document without fields', { removed: [], docs: [{ index: 0, id: 'n' }], size: 4 }],
    ['a removed id the result does not hold', { removed: ['x'], docs: [], size: 3 }],
    ['an index past the end', { removed: [], docs: [doc(4, 'n', 'n')], size: 4 }],
    ['indexes out of order', { removed: [], docs: [doc(2, 'n', 'n'), doc(1, 'm', 'm')], size: 5 }],
    ['a size that does not match', { removed: ['a'], docs: [], size: 3 }],
  ];
  it.each(malformed)('refuses %s', (_what, changes) => {
    expect(() => applyChanges(held('a', 'b', 'c'), changes, make)).toThrow(ChangesMismatch);
  });
});

describe('a query subscription on changes', () => {
  let app: FirebaseApp | null = null;
  afterEach(async () => {
    if (app) await deleteApp(app);
    app = null;
    keptResultsChecked.enabled = false;
    vi.restoreAllMocks();
  });

  /** A backend that answers every call and sends the events a test gives it. */
  function scriptedBackend() {
    const listeners = new Set<(e: HostEvent) => void>();
    const requests: Request[] = [];
    const transport: Transport = {
      call: async (r) => {
        requests.push(r);
        if (r.method === 'store.listenQuery')
          send({
            event: 'snapshot',
            sub: (r.args as { sub: number }).sub,
            docs: [fields('a', '1'), fields('b', '1'), fields('c', '1')],
          });
        return { id: 0, ok: true, value: null };
      },
      onEvent: (l) => {
        listeners.add(l);
        return () => listeners.delete(l);
      },
    };
    const send = (e: HostEvent) => listeners.forEach((l) => l(e));
    return { transport, requests, send };
  }
  const fields = (id: string, v: string) => ({ id, fields: { v: { stringValue: v } } });
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it('hands every delivery the whole result and keeps the snapshots of unchanged documents', async () => {
    const backend = scriptedBackend();
    setDefaultTransport(backend.transport);
    app = initializeApp({ apiKey: 'k', projectId: 'p' }, 'changes-test');
    const snaps: QuerySnapshot[] = [];
    const errors: FirebaseError[] = [];
    onSnapshot(
      collection(getFirestore(app), 'links'),
      (s) => snaps.push(s),
      (e: FirebaseError) => errors.push(e),
    );
    await settle();
    const listen = backend.requests.find((r) => r.method === 'store.listenQuery')!;
    expect(listen.args).toMatchObject({ collection: 'links', changes: true });
    const sub = (listen.args as { sub: number }).sub;

    backend.send({
      event: 'snapshotChanges',
      sub,
      changes: { removed: ['b'], docs: [{ index: 0, ...fields('c', '2') }], size: 2 },
    });
    expect(snaps).toHaveLength(2);
    const [first, second] = snaps;
    expect(second.docs.map((d) => [d.id, d.data()])).toEqual([
      ['c', { v: '2' }],
      ['a', { v: '1' }],
    ]);
    expect(second.docs[1]).toBe(first.docs[0]); // "a" did not change
    expect(second.docs[0]).not.toBe(first.docs[2]);
    expect(first.docs.map((d) => d.id)).toEqual(['a', 'b', 'c']); // a snapshot delivered stays as it was

    // A change that does not fit what the page holds ends the subscription with an error.
    backend.send({ event: 'snapshotChanges', sub, changes: { removed: ['b'], docs: [], size: 1 } });
    backend.send({ event: 'snapshotChanges', sub, changes: { removed: [], docs: [], size: 2 } });
    expect(snaps).toHaveLength(2);
    expect(errors.map((e) => e.code)).toEqual(['internal']);
  });

  it.each([
    ['equals', { removed: [], docs: [{ index: 1, ...fields('b', '1') }], size: 3 }, 0],
    ['differs from', { removed: ['b'], docs: [], size: 2 }, 1],
  ])('when checked, a kept result that %s a fresh one logs that many errors', async (_what, changes, logged) => {
    const backend = scriptedBackend();
    setDefaultTransport(backend.transport);
    keptResultsChecked.enabled = true;
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    app = initializeApp({ apiKey: 'k', projectId: 'p' }, 'changes-check-test');
    onSnapshot(collection(getFirestore(app), 'links'), () => {});
    await settle();
    const sub = (backend.requests.find((r) => r.method === 'store.listenQuery')!.args as { sub: number }).sub;
    // The scripted backend's fresh result is a, b, c, whatever the changes said.
    backend.send({ event: 'snapshotChanges', sub, changes });
    await settle();
    await settle();
    const checks = backend.requests.filter((r) => r.method === 'store.listenQuery');
    expect(checks).toHaveLength(2);
    expect(checks[1].args).toMatchObject({ collection: 'links', changes: false });
    expect(error).toHaveBeenCalledTimes(logged);
    expect(backend.requests.at(-1)).toMatchObject({
      method: 'store.unlisten',
      args: { sub: (checks[1].args as { sub: number }).sub },
    });
  });
});
