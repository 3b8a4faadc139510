// The board's search as the dashboard mounts it, once, beside the board: it
// keeps the line's state and this machine's use counts, listens to the keys
// of the whole page (keys.ts says what each one means), draws the search line
// while it is open and dims every shortcut of the board the query does not
// find. It opens with what was typed before it came up (earlyKeys.ts) and
// whenever the host asks for a search (SEARCH_REQUESTED_EVENT). Openings
// from the line and from the board (shortcutOpened.ts) are counted.
//
// Shift+Enter on a folder or file asks the host to show it in the file
// manager; should that call fail, the folder holding it is opened instead.
//
// Dimming marks the board's elements that carry `data-search-key` (each
// shortcut's key, shortcutKey), or the group holding them when none of it
// matches, with the attribute DIMMED_ATTRIBUTE (boardMarks.ts), after every
// drawing: a keystroke draws the line and changes the marks that change, and
// never draws the board's shortcuts again.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { showInFileManager } from '../../../host';
import { BoardMarks } from './boardMarks';
import type { TextTable } from '../model';
import { dialogShown, menuShown, SEARCH_REQUESTED_EVENT, startKeyBuffer, takeEarlyKeys } from './earlyKeys';
import { focusKindOf, keyAction, keyInputOf } from './keys';
import { search, type SearchResult } from './rank';
import { searchIndexCache, type SearchBoard } from './searchIndex';
import SearchLine, { SEARCH_INPUT_ID } from './SearchLine';
import {
  CLOSED_SEARCH,
  changeQuery,
  closeSearch,
  openSearch,
  runKeyAction,
  selectedIndex,
  type SearchLineState,
} from './searchState';
import { parentFolder } from './parentFolder';
import { onShortcutOpened } from './shortcutOpened';
import { loadUseCounts, recordOpen, type UseCounts } from './useCounts';

export interface BoardSearchProps extends SearchBoard {
  texts: TextTable;
  /** Opens an address or path, as a click on the board does. */
  openElement: (src: string, label: string) => void;
}

export default function BoardSearch(props: BoardSearchProps) {
  const { texts, openElement } = props;
  const [line, setLine] = useState<SearchLineState>(CLOSED_SEARCH);
  const [uses, setUses] = useState<UseCounts>(() => loadUseCounts());
  // The counts as last stored, for openings that come between two drawings.
  const storedUses = useRef(uses);
  const countOpen = useCallback((key: string) => {
    storedUses.current = recordOpen(storedUses.current, key);
    setUses(storedUses.current);
  }, []);
  const [indexOf] = useState(searchIndexCache);
  // Built only while the line is open: a closed search costs a change of
  // the lists nothing.
  const index = line.open ? indexOf(props) : null;
  const outcome = useMemo(
    () => (index !== null ? search(index, line.query, uses) : null),
    [index, line.query, uses],
  );
  const results = outcome?.results ?? [];

  const choose = useCallback(
    (result: SearchResult, reveal: boolean) => {
      if (reveal) {
        showInFileManager(result.url).catch(() => {
          const folder = parentFolder(result.url);
          if (folder !== null) openElement(folder, result.label);
        });
      } else openElement(result.url, result.label);
      countOpen(result.key);
      setLine(closeSearch);
    },
    [openElement, countOpen],
  );
  const onOpen = useCallback((text: string) => setLine((state) => openSearch(state, text)), []);
  const onSelect = useCallback((selected: number) => setLine((state) => ({ ...state, selected })), []);
  const onClose = useCallback(() => setLine(closeSearch), []);
  const onQueryChange = useCallback((query: string) => setLine((state) => changeQuery(state, query)), []);

  // The page's key listener reads what is drawn now.
  const latest = useRef({ line, results, choose });
  useLayoutEffect(() => {
    latest.current = { line, results, choose };
  });

  // Before the page draws again, so that no key falls between the early
  // keys and this listener.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const focus = focusKindOf(document.activeElement, document.getElementById(SEARCH_INPUT_ID));
      // The line's input handles its own keys.
      if (focus === 'search') return;
      const now = latest.current;
      const selected = selectedIndex(now.line.selected, now.results.length);
      const action = keyAction(keyInputOf(event), {
        focus,
        dialogOpen: dialogShown(),
        menuOpen: menuShown(),
        searchOpen: now.line.open,
        selected: now.results[selected]?.kind ?? null,
      });
      const callbacks = { onOpen, onSelect, onChoose: now.choose, onClose };
      if (runKeyAction(action, now.line.selected, now.results, callbacks)) event.preventDefault();
    };
    const onRequest = () => onOpen('');
    window.addEventListener(SEARCH_REQUESTED_EVENT, onRequest);
    const offOpened = onShortcutOpened(document, countOpen);
    document.addEventListener('keydown', onKey);
    const early = takeEarlyKeys();
    if (early.requested) onOpen(early.text);
    return () => {
      document.removeEventListener('keydown', onKey);
      window.removeEventListener(SEARCH_REQUESTED_EVENT, onRequest);
      offOpened();
      // Until the board opens again (after a sign-in), early keys are kept for it.
      startKeyBuffer();
    };
  }, [onOpen, onSelect, onClose, countOpen]);

  const matching = outcome !== null && line.query.trim() !== '' ? outcome.matching : null;
  const [marks] = useState(() => new BoardMarks());
  useLayoutEffect(() => {
    const board = document.getElementById('folderList');
    if (board) marks.apply(board, matching);
  });
  useLayoutEffect(() => () => marks.disconnect(), [marks]);

  if (!line.open) return null;
  return (
    <SearchLine
      query={line.query}
      results={results}
      selected={line.selected}
      focusRequest={line.focusRequest}
      texts={texts}
      onQueryChange={onQueryChange}
      onSelect={onSelect}
      onChoose={choose}
      onClose={onClose}
    />
  );
}
