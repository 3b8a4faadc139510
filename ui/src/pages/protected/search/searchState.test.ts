import { describe, expect, it } from 'vitest';
import type { KeyAction } from './keys';
import { search, type SearchResult } from './rank';
import { BOARD } from './searchFixture';
import { buildSearchIndex } from './searchIndex';
import {
  CLOSED_SEARCH,
  changeQuery,
  closeSearch,
  moveSelection,
  openSearch,
  runKeyAction,
  selectedIndex,
} from './searchState';

describe('search line state', () => {
  it('keeps every character added before and after the line opens, in order', () => {
    let state = openSearch(CLOSED_SEARCH, 'c');
    state = openSearch(state, 'a');
    state = changeQuery(state, state.query + 'f');
    state = openSearch(state, 'e');
    expect(state).toMatchObject({ open: true, query: 'cafe', selected: 0 });
    expect(state.focusRequest).toBe(3);
  });

  it('opens empty, keeps the text and the selection on a second Ctrl+F, and clears on close', () => {
    const typed = { ...openSearch(CLOSED_SEARCH, 'doc'), selected: 2 };
    expect(openSearch(typed, '')).toMatchObject({ query: 'doc', selected: 2 });
    expect(openSearch(typed, 's')).toMatchObject({ query: 'docs', selected: 0 });
    const closed = closeSearch(typed);
    expect(closed).toMatchObject({ open: false, query: '', selected: 0 });
    expect(openSearch(closed, '')).toMatchObject({ open: true, query: '' });
  });

  it.each([
    // selected, by, count, moved
    [0, 1, 3, 1],
    [2, 1, 3, 0],
    [0, -1, 3, 2],
    [7, -1, 3, 1],
    [7, 1, 3, 0],
    [0, 1, 1, 0],
    [0, 1, 0, -1],
    [-1, 1, 2, 1],
  ] as const)('from %i by %i within %i results: %i', (selected, by, count, moved) => {
    expect(moveSelection(selected, by, count)).toBe(moved);
  });

  it.each([
    [0, 0, -1],
    [3, 0, -1],
    [3, 2, 1],
    [-4, 2, 0],
    [1, 5, 1],
  ])('selection %i within %i results reads as %i', (selected, count, index) => {
    expect(selectedIndex(selected, count)).toBe(index);
  });
});

describe('runKeyAction', () => {
  const results = search(buildSearchIndex(BOARD), 'docs', new Map()).results;
  it.each<[string, KeyAction, number, readonly SearchResult[], unknown[] | null]>([
    ['none', { type: 'none' }, 0, results, null],
    ['open', { type: 'open', text: 'x' }, 0, results, ['open', 'x']],
    ['move down', { type: 'move', by: 1 }, 0, results, ['select', 1]],
    ['move up from a selection beyond the results', { type: 'move', by: -1 }, 9, results, ['select', 0]],
    ['launch', { type: 'launch' }, 1, results, ['choose', 'Docs home', false]],
    ['reveal', { type: 'reveal' }, 0, results, ['choose', 'Docs work', true]],
    ['launch with no results', { type: 'launch' }, 0, [], []],
    ['close', { type: 'close' }, 0, results, ['close']],
  ])('%s', (_name, action, selected, list, expected) => {
    const calls: unknown[][] = [];
    const taken = runKeyAction(action, selected, list, {
      onOpen: (text) => calls.push(['open', text]),
      onSelect: (index) => calls.push(['select', index]),
      onChoose: (result, reveal) => calls.push(['choose', result.label, reveal]),
      onClose: () => calls.push(['close']),
    });
    expect(taken).toBe(expected !== null);
    expect(calls).toEqual(expected === null || expected.length === 0 ? [] : [expected]);
  });
});
