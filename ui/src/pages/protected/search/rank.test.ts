import { describe, expect, it } from 'vitest';
import { MAX_RESULTS, MatchTier, search } from './rank';
import { BOARD, shortcut } from './searchFixture';
import { buildSearchIndex, searchIndexCache, shortcutKey } from './searchIndex';
import type { ShortcutUse } from './useCounts';

const index = buildSearchIndex(BOARD);
const NO_USES = new Map<string, ShortcutUse>();
const found = (query: string, uses: ReadonlyMap<string, ShortcutUse> = NO_USES) =>
  search(index, query, uses).results.map((result) => [result.label, result.tier]);

describe('search ranking', () => {
  const { ExactLabel, LabelPrefix, WordPrefix, LettersInOrder, Address, RowName } = MatchTier;
  it.each<[string, [string, number][]]>([
    [
      'cafe',
      [
        ['Café', ExactLabel],
        // Equal ways keep the board's order: the rows, then websites, folders, files.
        ['Café.txt', LabelPrefix],
        ['Cafetería Luna', LabelPrefix],
        ['Mi café favorito', WordPrefix],
        ['Carta Fiel', LettersInOrder],
        ['Recetas', Address],
      ],
    ],
    // Case and accents are ignored on both sides; blanks around and inside the query are one blank.
    ['  CAFÉ ', found('cafe') as [string, number][]],
    ['cafetería luna', [['Cafetería Luna', ExactLabel]]],
    ['CAFETERIA  LUNA', [['Cafetería Luna', ExactLabel]]],
    ['cafeteria', [['Cafetería Luna', LabelPrefix]]],
    ['luna', [['Cafetería Luna', WordPrefix]]],
    ['txt', [['Café.txt', WordPrefix]]],
    // The middle of a word is no word prefix, but its letters are in order.
    [
      'afe',
      [
        ['Carta Fiel', LettersInOrder],
        ['Café.txt', LettersInOrder],
        ['Café', LettersInOrder],
        ['Cafetería Luna', LettersInOrder],
        ['Mi café favorito', LettersInOrder],
        ['Recetas', Address],
      ],
    ],
    ['mi   fav', [['Mi café favorito', LettersInOrder]]],
    ['videos', [['Series', Address]]],
    // An address match goes before a row-name match, whatever the rows' order.
    [
      'proyect',
      [
        ['Informe', Address],
        ['Carta Fiel', RowName],
        ['Docs work', RowName],
        ['Docs home', RowName],
        ['Recetas', RowName],
        ['Café.txt', RowName],
      ],
    ],
    ['leisure', ['Café', 'Cafetería Luna', 'Mi café favorito', 'Series'].map((label) => [label, RowName])],
    ['zzz', []],
  ])('%j finds %j', (query, expected) => {
    expect(found(query)).toEqual(expected);
  });

  it('breaks ties within one way by use count, then by the last opening, never across ways', () => {
    const uses = new Map<string, ShortcutUse>([
      [shortcutKey('links', 'l6'), { count: 3, last: 100 }],
      [shortcutKey('links', 'l5'), { count: 3, last: 200 }],
      [shortcutKey('links', 'l4'), { count: 1, last: 50 }],
      [shortcutKey('links', 'l2'), { count: 99, last: 999 }],
    ]);
    expect(found('docs', uses)).toEqual([
      ['Docs work', MatchTier.LabelPrefix],
      ['Docs home', MatchTier.LabelPrefix],
    ]);
    uses.set(shortcutKey('links', 'l6'), { count: 4, last: 1 });
    expect(found('docs', uses).map(([label]) => label)).toEqual(['Docs home', 'Docs work']);
    // The most used prefix match stays behind the exact one.
    expect(found('cafe', uses).slice(0, 2)).toEqual([
      ['Café', MatchTier.ExactLabel],
      ['Cafetería Luna', MatchTier.LabelPrefix],
    ]);
  });

  it('finds only what the board draws and tells the kinds apart', () => {
    const keys = search(index, 'cafe', NO_USES).results.map((result) => result.key);
    // A slot id as text, a slot that no row has, and an address that is no text are not drawn.
    for (const uid of ['l7', 'l8', 'f3']) {
      expect(keys.some((key) => key.endsWith(`/${uid}`))).toBe(false);
    }
    // The same document id in two lists is two shortcuts.
    expect(keys).toContain(shortcutKey('links', 'l1'));
    expect(keys).toContain(shortcutKey('archivos', 'l1'));
    expect(index.entries).toHaveLength(10);
  });

  it('lists at most ten and dims only what does not match', () => {
    const many = Array.from({ length: 14 }, (_, n) => shortcut(`m${n}`, 0, `Item ${n}`, `https://item${n}.example/`));
    const board = buildSearchIndex({ ...BOARD, links: many, folders: [], archivos: [] });
    const outcome = search(board, 'item', NO_USES);
    expect(outcome.results.map((result) => result.label)).toEqual(many.slice(0, MAX_RESULTS).map((s) => s.label));
    expect(outcome.matching.size).toBe(14);
    expect(search(board, 'item 1', NO_USES).matching).toEqual(
      new Set(['m1', 'm10', 'm11', 'm12', 'm13'].map((uid) => shortcutKey('links', uid))),
    );
    expect(search(board, 'zzz', NO_USES).matching.size).toBe(0);
    // An empty query lists nothing and dims nothing.
    for (const query of ['', '   ']) {
      const empty = search(board, query, NO_USES);
      expect(empty.results).toEqual([]);
      expect(empty.matching.size).toBe(14);
    }
  });

  it('carries the row names as the board shows them, in the user language', () => {
    const spanish = buildSearchIndex({
      ...BOARD,
      user: { categorias: { '0': 'Proyectos' }, settings: { lang: 'es' } },
    });
    expect(search(spanish, 'informe', NO_USES).results[0]?.rowNames).toEqual(['Proyectos', 'Trabajo']);
    expect(search(spanish, 'ocio', NO_USES).results.map((result) => result.rowNames)).toEqual([
      ['Ocio'],
      ['Ocio'],
      ['Ocio'],
      ['Ocio'],
    ]);
    expect(search(buildSearchIndex({ ...BOARD, template: '' }), 'cafe', NO_USES).results).toEqual([]);
  });
});

describe('searchIndexCache', () => {
  it.each(['user', 'template', 'links', 'folders', 'archivos'] as const)(
    'builds again when %s is another object',
    (field) => {
      const indexFor = searchIndexCache();
      const first = indexFor(BOARD);
      expect(indexFor({ ...BOARD })).toBe(first);
      const value = BOARD[field];
      const changed = { ...BOARD, [field]: Array.isArray(value) ? [...value] : { ...(value as object) } };
      const second = indexFor(changed);
      expect(second).not.toBe(first);
      expect(indexFor({ ...changed })).toBe(second);
    },
  );

  it('sees a renamed category', () => {
    const indexFor = searchIndexCache();
    expect(search(indexFor(BOARD), 'peliculas', NO_USES).results).toEqual([]);
    const user = { ...(BOARD.user as object), categorias: { '0': 'Proyectos', '1': 'Películas' } };
    expect(search(indexFor({ ...BOARD, user }), 'peliculas', NO_USES).results).toHaveLength(4);
  });
});
