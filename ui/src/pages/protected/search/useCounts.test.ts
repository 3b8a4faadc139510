import { describe, expect, it } from 'vitest';
import { MAX_TRACKED, USE_COUNTS_KEY, loadUseCounts, parseUseCounts, recordOpen, type ShortcutUse } from './useCounts';

describe('use counts', () => {
  it('counts openings, notes the last one and keeps them in the page’s storage', () => {
    let counts = recordOpen(loadUseCounts(), 'links/a', 1000);
    counts = recordOpen(counts, 'links/a', 2000);
    counts = recordOpen(counts, 'folders/a', 1500);
    const loaded = loadUseCounts();
    expect(loaded).toEqual(
      new Map([
        ['links/a', { count: 2, last: 2000 }],
        ['folders/a', { count: 1, last: 1500 }],
      ]),
    );
    expect(loaded).toEqual(counts);
    expect(typeof localStorage.getItem(USE_COUNTS_KEY)).toBe('string');
  });

  it('leaves the counts it is given as they were', () => {
    const before = new Map<string, ShortcutUse>([['links/a', { count: 1, last: 1 }]]);
    recordOpen(before, 'links/a', 5);
    expect(before.get('links/a')).toEqual({ count: 1, last: 1 });
  });

  it.each<[string, string | null, [string, ShortcutUse][]]>([
    ['nothing stored', null, []],
    ['not JSON', '{"links/a": [1, 2', []],
    ['an array', '[[1, 2]]', []],
    ['a number', '7', []],
    ['null', 'null', []],
    [
      'some entries damaged',
      JSON.stringify({
        'links/ok': [3, 1700000000000],
        'links/zero': [0, 5],
        'links/negative': [-1, 5],
        'links/fraction': [1.5, 5],
        'links/huge': [1e300, 5],
        'links/text': ['3', 5],
        'links/badTime': [1, -5],
        'links/infinite': [1, null],
        'links/short': [1],
        'links/long': [1, 2, 3],
        'links/object': { count: 1, last: 2 },
      }),
      [['links/ok', { count: 3, last: 1700000000000 }]],
    ],
  ])('reads %s as the sound entries', (_name, text, expected) => {
    expect(parseUseCounts(text)).toEqual(new Map(expected));
    if (text !== null) localStorage.setItem(USE_COUNTS_KEY, text);
    expect(loadUseCounts()).toEqual(new Map(expected));
    // Counting goes on over damaged text.
    expect(recordOpen(loadUseCounts(), 'links/new', 9).get('links/new')).toEqual({ count: 1, last: 9 });
  });

  it(`keeps the ${MAX_TRACKED} opened most recently`, () => {
    let counts = new Map<string, ShortcutUse>();
    for (let n = 0; n < MAX_TRACKED; n++) counts.set(`links/${n}`, { count: 1, last: 1000 + n });
    // An old one opened again is kept; the oldest other goes.
    counts = recordOpen(counts, 'links/0', 5000);
    counts = recordOpen(counts, 'links/new', 6000);
    expect(counts.size).toBe(MAX_TRACKED);
    expect(counts.has('links/0')).toBe(true);
    expect(counts.has('links/1')).toBe(false);
    expect(counts.get('links/new')).toEqual({ count: 1, last: 6000 });
    expect(loadUseCounts().size).toBe(MAX_TRACKED);
    // Stored text beyond the bound (written by hand, or by a version with a larger one) is cut too.
    const many: Record<string, [number, number]> = {};
    for (let n = 0; n < MAX_TRACKED + 20; n++) many[`links/${n}`] = [1, n];
    const parsed = parseUseCounts(JSON.stringify(many));
    expect(parsed.size).toBe(MAX_TRACKED);
    expect(parsed.has('links/19')).toBe(false);
    expect(parsed.has('links/20')).toBe(true);
  });

  it('goes on in memory when the storage refuses to read or write', () => {
    const refusing = {
      getItem: () => {
        throw new DOMException('denied', 'SecurityError');
      },
      setItem: () => {
        throw new DOMException('full', 'QuotaExceededError');
      },
    };
    expect(loadUseCounts(refusing)).toEqual(new Map());
    const counts = recordOpen(new Map(), 'archivos/x', 10, refusing);
    expect(recordOpen(counts, 'archivos/x', 20, refusing).get('archivos/x')).toEqual({ count: 2, last: 20 });
    expect(recordOpen(new Map(), 'archivos/y', 10, null).get('archivos/y')).toEqual({ count: 1, last: 10 });
  });
});
