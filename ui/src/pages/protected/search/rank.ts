// The ranking of the search: which shortcuts a query finds and in what order.
//
// A shortcut matches a query (both folded, see fold.ts) in the best of these
// ways, best first:
//   1. its label is the query;
//   2. its label begins with the query;
//   3. a word of its label begins with the query;
//   4. the query's letters (blanks left out) appear in its label in order;
//   5. its address or path contains the query;
//   6. a name of its row contains the query.
// Within one way, the shortcut opened more often on this machine comes first,
// then the one opened more recently, then the board's order. The empty query
// finds nothing for the list and dims nothing on the board.
import type { KindName } from '../model';
import { fold, isWordStart } from './fold';
import type { IndexEntry, SearchIndex } from './searchIndex';
import type { UseCounts } from './useCounts';

/** The longest list under the search line. */
export const MAX_RESULTS = 10;

/** The ways a shortcut matches, best (lowest) first. */
export const MatchTier = {
  ExactLabel: 1,
  LabelPrefix: 2,
  WordPrefix: 3,
  LettersInOrder: 4,
  Address: 5,
  RowName: 6,
} as const;
export type MatchTier = (typeof MatchTier)[keyof typeof MatchTier];

export interface SearchResult {
  key: string;
  kind: KindName;
  uid: string;
  label: string;
  url: string;
  /** The row's names as the board shows them. */
  rowNames: readonly string[];
  tier: MatchTier;
}

export interface SearchOutcome {
  /** The best matches, at most MAX_RESULTS. */
  results: SearchResult[];
  /** The keys of every shortcut that matches: the board dims the others. */
  matching: ReadonlySet<string>;
}

/** True when the characters of `needle` appear in `haystack` in order. */
function inOrder(haystack: string, needle: string): boolean {
  let at = 0;
  for (const ch of needle) {
    at = haystack.indexOf(ch, at);
    if (at < 0) return false;
    at += ch.length;
  }
  return true;
}

/** True when a word of `text` begins with `query`. */
function wordBeginsWith(text: string, query: string): boolean {
  for (let at = text.indexOf(query); at >= 0; at = text.indexOf(query, at + 1)) {
    if (isWordStart(text, at)) return true;
  }
  return false;
}

/** The best way `entry` matches the folded query `query` (with `letters`, its blanks left out), or 0 for none. */
function tierOf(entry: IndexEntry, query: string, letters: string): MatchTier | 0 {
  const label = entry.foldedLabel;
  if (label === query) return MatchTier.ExactLabel;
  if (label.startsWith(query)) return MatchTier.LabelPrefix;
  if (wordBeginsWith(label, query)) return MatchTier.WordPrefix;
  if (letters !== '' && inOrder(label, letters)) return MatchTier.LettersInOrder;
  if (entry.foldedUrl.includes(query)) return MatchTier.Address;
  if (entry.foldedRowNames.some((name) => name.includes(query))) return MatchTier.RowName;
  return 0;
}

/** What `query` finds on the board of `index`, ties broken by `uses`. */
export function search(index: SearchIndex, query: string, uses: UseCounts): SearchOutcome {
  const folded = fold(query);
  if (folded === '') return { results: [], matching: index.allKeys };
  const letters = folded.replace(/ /g, '');
  const found: { entry: IndexEntry; tier: MatchTier; order: number; count: number; last: number }[] = [];
  const matching = new Set<string>();
  index.entries.forEach((entry, order) => {
    const tier = tierOf(entry, folded, letters);
    if (tier === 0) return;
    matching.add(entry.key);
    const use = uses.get(entry.key);
    found.push({ entry, tier, order, count: use?.count ?? 0, last: use?.last ?? 0 });
  });
  if (found.length === 0) return { results: [], matching };
  found.sort((a, b) => a.tier - b.tier || b.count - a.count || b.last - a.last || a.order - b.order);
  const results = found.slice(0, MAX_RESULTS).map(({ entry, tier }) => ({
    key: entry.key,
    kind: entry.kind,
    uid: entry.uid,
    label: entry.label,
    url: entry.url,
    rowNames: entry.rowNames,
    tier,
  }));
  return { results, matching };
}
