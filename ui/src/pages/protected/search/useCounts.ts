// How often and when each shortcut was last opened on this machine: the
// search's tie-break. Kept in the page's local storage under USE_COUNTS_KEY,
// never synced. At most MAX_TRACKED shortcuts are kept; beyond that, the ones
// opened longest ago are forgotten. Stored text that is damaged (not JSON,
// another shape, odd numbers) reads as what of it is sound, or as nothing; a
// storage that refuses to be read or written leaves the counts of this page
// in memory only. Keys are the search's shortcut keys (searchIndex.ts).

export const USE_COUNTS_KEY = 'orvanti.shortcutUses';
export const MAX_TRACKED = 500;
/** Counts stop growing here, so that they stay exact integers in any store. */
const MAX_COUNT = 1_000_000;

export interface ShortcutUse {
  count: number;
  /** Milliseconds since the epoch of the last opening. */
  last: number;
}

export type UseCounts = ReadonlyMap<string, ShortcutUse>;

type StorageLike = Pick<Storage, 'getItem' | 'setItem'>;

function pageStorage(): StorageLike | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

const isCount = (value: unknown): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value > 0 && value <= MAX_COUNT;
const isTime = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value >= 0;

/** The sound entries of stored text: `{ "<key>": [count, last], ... }`. */
export function parseUseCounts(text: string | null): Map<string, ShortcutUse> {
  const counts = new Map<string, ShortcutUse>();
  if (text === null) return counts;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return counts;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return counts;
  for (const [key, value] of Object.entries(parsed as Record<string, unknown>)) {
    if (!Array.isArray(value) || value.length !== 2) continue;
    const [count, last] = value as unknown[];
    if (isCount(count) && isTime(last)) counts.set(key, { count, last });
  }
  return limited(counts);
}

/** `counts` without the entries opened longest ago beyond MAX_TRACKED. */
function limited(counts: Map<string, ShortcutUse>): Map<string, ShortcutUse> {
  if (counts.size <= MAX_TRACKED) return counts;
  const kept = [...counts].sort((a, b) => b[1].last - a[1].last).slice(0, MAX_TRACKED);
  return new Map(kept);
}

export function serializeUseCounts(counts: UseCounts): string {
  const plain: Record<string, [number, number]> = {};
  for (const [key, use] of counts) plain[key] = [use.count, use.last];
  return JSON.stringify(plain);
}

/** The counts kept on this machine. */
export function loadUseCounts(storage: StorageLike | null = pageStorage()): Map<string, ShortcutUse> {
  try {
    return parseUseCounts(storage?.getItem(USE_COUNTS_KEY) ?? null);
  } catch {
    return new Map();
  }
}

/**
 * Notes one opening of `key` at `now` in `counts` and stores the result;
 * returns the new counts (a new map; `counts` is left as it was).
 */
export function recordOpen(
  counts: UseCounts,
  key: string,
  now: number = Date.now(),
  storage: StorageLike | null = pageStorage(),
): Map<string, ShortcutUse> {
  const next = new Map(counts);
  const count = Math.min((counts.get(key)?.count ?? 0) + 1, MAX_COUNT);
  next.delete(key);
  next.set(key, { count, last: Math.max(now, 0) });
  const kept = limited(next);
  try {
    storage?.setItem(USE_COUNTS_KEY, serializeUseCounts(kept));
  } catch {
    // A full or refused storage: the counts still serve this page.
  }
  return kept;
}
