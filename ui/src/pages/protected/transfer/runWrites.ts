// Running many writes while the window keeps answering: a few in flight at a
// time, progress after each, and a pause for the page between groups.

export interface WriteProgress {
  done: number;
  total: number;
}

export interface WriteOutcome {
  done: number;
  /** The first failure; later writes were not started. */
  error: unknown;
}

/** Lets the page draw and take input before the next group of writes. */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * Runs `tasks` with at most `inFlight` at once, calling `onProgress` as they
 * settle. On the first failure no further task starts; the outcome says how
 * many were done and what failed.
 */
export async function runWrites(
  tasks: (() => Promise<void>)[],
  onProgress: (p: WriteProgress) => void,
  inFlight = 64,
): Promise<WriteOutcome> {
  const total = tasks.length;
  let done = 0;
  let next = 0;
  let error: unknown = null;
  onProgress({ done, total });
  while (next < total && error === null) {
    const group = tasks.slice(next, next + inFlight);
    next += group.length;
    const results = await Promise.allSettled(group.map((task) => task()));
    for (const r of results) {
      if (r.status === 'fulfilled') done++;
      else if (error === null) error = r.reason;
    }
    onProgress({ done, total });
    await yieldToPage();
  }
  return { done, error };
}
