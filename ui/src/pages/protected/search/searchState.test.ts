import { describe, expect, it } from 'vitest';
import { CLOSED_SEARCH, changeQuery, closeSearch, moveSelection, openSearch, selectedIndex } from './searchState';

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
