// The search line's state as the dashboard keeps it, and its changes. The
// selection is an index into the current results; it is read through
// `selectedIndex`, which holds it inside the results however they changed
// since (a live list may shrink while the line is open).
import type { KeyAction } from './keys';
import type { SearchResult } from './rank';

export interface SearchLineState {
  open: boolean;
  query: string;
  /** The selected result's index, as last set. */
  selected: number;
  /** Counts the requests to focus the line's input (each open asks once). */
  focusRequest: number;
}

export const CLOSED_SEARCH: SearchLineState = { open: false, query: '', selected: 0, focusRequest: 0 };

/** The line opened (or kept open) and focused, with `text` added to its end. */
export function openSearch(state: SearchLineState, text: string): SearchLineState {
  const query = state.open ? state.query + text : text;
  const selected = state.open && text === '' ? state.selected : 0;
  return { open: true, query, selected, focusRequest: state.focusRequest + 1 };
}

/** A new text in the line: the best match becomes the selected one. */
export function changeQuery(state: SearchLineState, query: string): SearchLineState {
  return { ...state, query, selected: 0 };
}

/** The line cleared and closed. */
export function closeSearch(state: SearchLineState): SearchLineState {
  return { ...CLOSED_SEARCH, focusRequest: state.focusRequest };
}

/** The selection within `count` results: -1 for none. */
export function selectedIndex(selected: number, count: number): number {
  if (count === 0) return -1;
  return Math.min(Math.max(selected, 0), count - 1);
}

/** The selection moved by `by` within `count` results, round from the last to the first and back. */
export function moveSelection(selected: number, by: 1 | -1, count: number): number {
  if (count === 0) return -1;
  const from = selectedIndex(selected, count);
  return (from + by + count) % count;
}

/** What carries out the answers of the keyboard rules (keys.ts). */
export interface SearchCallbacks {
  /** Open the line (or keep it open), focus it, and add `text` to its end: `openSearch`. */
  onOpen: (text: string) => void;
  onSelect: (index: number) => void;
  onChoose: (result: SearchResult, reveal: boolean) => void;
  onClose: () => void;
}

/**
 * Carries out `action` on the line whose selection is `selected` (as stored)
 * among `results`; true when the key was taken, so that its default action
 * is to be prevented.
 */
export function runKeyAction(
  action: KeyAction,
  selected: number,
  results: readonly SearchResult[],
  callbacks: SearchCallbacks,
): boolean {
  const index = selectedIndex(selected, results.length);
  switch (action.type) {
    case 'none':
      return false;
    case 'open':
      callbacks.onOpen(action.text);
      return true;
    case 'move':
      callbacks.onSelect(moveSelection(index, action.by, results.length));
      return true;
    case 'launch':
    case 'reveal': {
      const result = results[index];
      if (result) callbacks.onChoose(result, action.type === 'reveal');
      return true;
    }
    case 'close':
      callbacks.onClose();
      return true;
  }
}
