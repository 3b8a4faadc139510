// Running many writes while the window keeps answering: the writes go in
// batches (each committed whole or not at all), a few batches in flight at a
// time, with progress after each group and a pause for the page between groups.

export interface WriteProgress {
  done: number;
  total: number;
}

export interface WriteOutcome {
  /** Writes committed. */
  done: number;
  /** The first failure; later batches were not started. */
  error: unknown;
}

/** Writes per batch: small enough for steady progress, large enough to commit few times. */
export const BATCH_SIZE = 100;

/** Lets the page draw and take input before the next group of writes. */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * Commits `items` in batches of `batchSize` through `commit`, at most
 * `inFlight` at once, calling `onProgress` as groups settle. On the first
 * failure no further batch starts; since a batch is whole or nothing, the
 * outcome's count is exactly what was written.
 */
export async function runBatches<T>(
  items: T[],
  commit: (batch: T[]) => Promise<void>,
  onProgress: (p: WriteProgress) => void,
  { batchSize = BATCH_SIZE, inFlight = 4 } = {},
): Promise<WriteOutcome> {
  const batches: T[][] = [];
  for (let i = 0; i < items.length; i += batchSize) batches.push(items.slice(i, i + batchSize));
  const total = items.length;
  let done = 0;
  let error: unknown = null;
  onProgress({ done, total });
  for (let next = 0; next < batches.length && error === null; next += inFlight) {
    const group = batches.slice(next, next + inFlight);
    const results = await Promise.allSettled(group.map((batch) => commit(batch)));
    results.forEach((r, i) => {
      if (r.status === 'fulfilled') done += group[i].length;
      else if (error === null) error = r.reason;
    });
    onProgress({ done, total });
    await yieldToPage();
  }
  return { done, error };
}
