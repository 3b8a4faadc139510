import { describe, expect, it } from 'vitest';
import { Timestamp, type QueryDocumentSnapshot, type QuerySnapshot } from '../../../cloud/facade';
import { keptPlainObjects, sameValue } from './subscriptions';

type Doc = { id: string; data: () => Record<string, unknown> };
const snapshot = (...docs: Doc[]) => ({ docs }) as unknown as QuerySnapshot;
// Each data() call a fresh copy, as the snapshots give it.
const copy = (v: unknown): unknown =>
  v instanceof Timestamp ? new Timestamp(v.seconds, v.nanoseconds) : Array.isArray(v) ? v.map(copy) : v;
const docOf = (id: string, data: Record<string, unknown>): Doc => ({
  id,
  data: () => Object.fromEntries(Object.entries(data).map(([k, v]) => [k, copy(v)])),
});

describe('sameValue', () => {
  const cases: [string, unknown, unknown, boolean][] = [
    ['equal texts', 'a', 'a', true],
    ['a number and its text', 1, '1', false],
    ['equal maps in another key order', { a: 1, b: [1, 2] }, { b: [1, 2], a: 1 }, true],
    ['a map with one more key', { a: 1 }, { a: 1, b: undefined }, false],
    ['arrays of another length', [1], [1, 1], false],
    ['an array and a map', [], {}, false],
    ['equal timestamps', new Timestamp(5, 6), new Timestamp(5, 6), true],
    ['timestamps a nanosecond apart', new Timestamp(5, 6), new Timestamp(5, 7), false],
    ['a timestamp and a map of its fields', new Timestamp(5, 6), { seconds: 5, nanoseconds: 6 }, false],
    ['null and a map', null, {}, false],
  ];
  it.each(cases)('%s', (_what, a, b, same) => {
    expect(sameValue(a, b)).toBe(same);
  });
});

describe('keptPlainObjects', () => {
  it('keeps the object of a document whose snapshot or data did not change, and makes new ones for the rest', () => {
    const plain = keptPlainObjects((d: QueryDocumentSnapshot) => ({ ...d.data(), uid: d.id }));
    const a = docOf('a', { label: 'A', edit_date: new Timestamp(1, 0) });
    const b = docOf('b', { label: 'B', edit_date: new Timestamp(2, 0) });
    const first = plain(snapshot(a, b));
    expect(first).toEqual([
      { label: 'A', edit_date: new Timestamp(1, 0), uid: 'a' },
      { label: 'B', edit_date: new Timestamp(2, 0), uid: 'b' },
    ]);
    // "a" the same snapshot, "b" a new snapshot of equal data, "c" new.
    const second = plain(
      snapshot(docOf('c', { label: 'C' }), a, docOf('b', { label: 'B', edit_date: new Timestamp(2, 0) })),
    );
    expect(second[1]).toBe(first[0]);
    expect(second[2]).toBe(first[1]);
    expect(second[0]).toEqual({ label: 'C', uid: 'c' });
    // A changed document gets a new object; one gone and back is made anew.
    const third = plain(
      snapshot(docOf('a', { label: 'A2', edit_date: new Timestamp(1, 0) }), docOf('c', { label: 'C' })),
    );
    expect(third[0]).toEqual({ label: 'A2', edit_date: new Timestamp(1, 0), uid: 'a' });
    expect(third[0]).not.toBe(first[0]);
    expect(third[1]).toBe(second[0]);
    const fourth = plain(snapshot(docOf('b', { label: 'B', edit_date: new Timestamp(2, 0) })));
    expect(fourth[0]).not.toBe(first[1]);
  });
});
