import { describe, expect, it } from 'vitest';
import { runBatches, type WriteProgress } from './runWrites';

describe('runBatches', () => {
  const items = Array.from({ length: 23 }, (_, i) => i);

  it('commits every item once, in batches, reporting progress up to the total', async () => {
    const seen: number[][] = [];
    const progress: WriteProgress[] = [];
    const outcome = await runBatches(
      items,
      (b) => {
        seen.push(b);
        return Promise.resolve();
      },
      (p) => progress.push(p),
      {
        batchSize: 5,
        inFlight: 2,
      },
    );
    expect(outcome).toEqual({ done: 23, error: null });
    expect(seen.map((b) => b.length)).toEqual([5, 5, 5, 5, 3]);
    expect(seen.flat()).toEqual(items);
    expect(progress.map((p) => p.done)).toEqual([0, 10, 20, 23]);
    expect(progress.every((p) => p.total === 23)).toBe(true);
  });

  it('stops after a failing batch and counts only the batches committed', async () => {
    const started: number[] = [];
    const failure = new Error('store refused');
    const outcome = await runBatches(
      items,
      (b) => {
        started.push(b[0]);
        return b[0] === 5 ? Promise.reject(failure) : Promise.resolve();
      },
      () => undefined,
      { batchSize: 5, inFlight: 2 },
    );
    // The batch in flight beside the failing one still lands; none after them starts.
    expect(started).toEqual([0, 5]);
    expect(outcome).toEqual({ done: 5, error: failure });
  });

  it('reports an empty import as done at once', async () => {
    const progress: WriteProgress[] = [];
    expect(
      await runBatches(
        [],
        () => Promise.reject(new Error('never')),
        (p) => progress.push(p),
      ),
    ).toEqual({
      done: 0,
      error: null,
    });
    expect(progress).toEqual([{ done: 0, total: 0 }]);
  });
});
