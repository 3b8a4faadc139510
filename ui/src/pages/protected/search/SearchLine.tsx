// The search line and the list of its best matches, drawn from explicit
// props; the dashboard keeps the query and the selection (searchState.ts) and
// carries out the choices. Drawn only while the line is open. It takes the
// focus when it appears and again whenever `focusRequest` changes, with the
// caret at the end of the text, so that characters the dashboard added
// before the input had the focus stay in front of the ones typed into it.
// The input is a combobox owning the listbox of results; the selected
// option is its active descendant.
import { useLayoutEffect, useRef, type KeyboardEvent } from 'react';
import { textOf, type KindName, type TextTable } from '../model';
import { keyAction, keyInputOf } from './keys';
import type { SearchResult } from './rank';
import { runKeyAction, selectedIndex } from './searchState';
import './search.css';

export const SEARCH_INPUT_ID = 'formControlSearch';
const LIST_ID = 'searchResultList';
const optionId = (index: number) => `searchResult${index}`;

const KIND_ICON: Record<KindName, string> = {
  links: 'bi bi-globe2',
  folders: 'bi bi-folder',
  archivos: 'bi bi-file-earmark',
};

export interface SearchLineProps {
  query: string;
  results: readonly SearchResult[];
  /** The selected result's index (held inside the results when drawn). */
  selected: number;
  /** Changes whenever the dashboard wants the input focused again. */
  focusRequest: number;
  texts: TextTable;
  onQueryChange: (query: string) => void;
  onSelect: (index: number) => void;
  /** Open `result`; with `reveal`, show the folder or file in the file manager instead. */
  onChoose: (result: SearchResult, reveal: boolean) => void;
  /** Clear the line and close it. */
  onClose: () => void;
}

export default function SearchLine(props: SearchLineProps) {
  const { query, results, texts, onChoose } = props;
  const input = useRef<HTMLInputElement>(null);
  const selected = selectedIndex(props.selected, results.length);

  useLayoutEffect(() => {
    const element = input.current;
    if (!element) return;
    element.focus();
    const end = element.value.length;
    element.setSelectionRange(end, end);
  }, [props.focusRequest]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const action = keyAction(keyInputOf(event), {
      focus: 'search',
      dialogOpen: false,
      menuOpen: false,
      searchOpen: true,
      selected: results[selected]?.kind ?? null,
    });
    // Ctrl+F in the line leaves it as it is.
    const callbacks = { onOpen: () => undefined, onSelect: props.onSelect, onChoose, onClose: props.onClose };
    if (runKeyAction(action, selected, results, callbacks)) event.preventDefault();
  };

  const searching = query.trim() !== '';
  return (
    <div id="searchLine" className="searchLine">
      <div className="input-group">
        <span className="input-group-text">
          <i className="bi bi-search" aria-hidden="true" />
        </span>
        <input
          ref={input}
          id={SEARCH_INPUT_ID}
          className="form-control"
          type="text"
          role="combobox"
          autoComplete="off"
          spellCheck={false}
          placeholder={textOf(texts.searchPlaceholder)}
          aria-label={textOf(texts.searchPlaceholder)}
          aria-expanded={results.length > 0}
          aria-controls={LIST_ID}
          aria-autocomplete="list"
          aria-activedescendant={selected < 0 ? undefined : optionId(selected)}
          value={query}
          onChange={(event) => props.onQueryChange(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <button
          id="btnSearchClose"
          type="button"
          className="btn btn-outline-light"
          aria-label={textOf(texts.searchClose)}
          onClick={props.onClose}
        >
          <i className="bi bi-x-lg" aria-hidden="true" />
        </button>
      </div>
      <ul id={LIST_ID} className="list-group searchResults" role="listbox" aria-label={textOf(texts.searchResults)}>
        {results.map((result, index) => (
          <li
            key={result.key}
            id={optionId(index)}
            role="option"
            aria-selected={index === selected}
            className={`list-group-item list-group-item-action${index === selected ? ' active' : ''}`}
            onMouseDown={(event) => event.preventDefault()}
            onClick={(event) => onChoose(result, event.shiftKey && result.kind !== 'links')}
          >
            <i className={`${KIND_ICON[result.kind]} searchResultIcon`} aria-hidden="true" />
            <span className="searchResultLabel">{result.label === '' ? result.url : result.label}</span>
            {result.rowNames.length > 0 && <span className="searchResultRow">{result.rowNames.join(' · ')}</span>}
            <span className="searchResultUrl">{result.url}</span>
          </li>
        ))}
      </ul>
      {searching && results.length === 0 && <p className="searchNoMatch">{textOf(texts.searchNoMatch)}</p>}
      {results.length > 0 && <p className="searchHint">{textOf(texts.searchHint)}</p>}
    </div>
  );
}
