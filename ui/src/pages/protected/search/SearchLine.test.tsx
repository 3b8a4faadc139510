import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Strings } from '../../../utils/Strings';
import { search, type SearchResult } from './rank';
import SearchLine from './SearchLine';
import { BOARD } from './searchFixture';
import { buildSearchIndex } from './searchIndex';
import { CLOSED_SEARCH, changeQuery, closeSearch, openSearch } from './searchState';

const index = buildSearchIndex(BOARD);

/** The line as the dashboard would hold it: its state, the real search, and recorded choices. */
function Harness({ first, onChoose }: { first: string; onChoose: (result: SearchResult, reveal: boolean) => void }) {
  const [state, setState] = useState(() => openSearch(CLOSED_SEARCH, first));
  if (!state.open) return <p>closed</p>;
  const { results } = search(index, state.query, new Map());
  return (
    <SearchLine
      query={state.query}
      results={results}
      selected={state.selected}
      focusRequest={state.focusRequest}
      texts={Strings.en}
      onQueryChange={(query) => setState((s) => changeQuery(s, query))}
      onSelect={(selected) => setState((s) => ({ ...s, selected }))}
      onChoose={onChoose}
      onClose={() => setState(closeSearch)}
    />
  );
}

function draw(first = '') {
  const onChoose = vi.fn<(result: SearchResult, reveal: boolean) => void>();
  const user = userEvent.setup();
  render(<Harness first={first} onChoose={onChoose} />);
  const input = screen.getByRole('combobox');
  const chosen = () => onChoose.mock.calls.map(([result, reveal]) => [result.label, result.url, reveal]);
  const options = () => screen.queryAllByRole('option');
  const selectedLabel = () =>
    options()
      .filter((option) => option.getAttribute('aria-selected') === 'true')
      .map((option) => option.querySelector('.searchResultLabel')?.textContent);
  return { user, input, chosen, options, selectedLabel };
}

describe('SearchLine', () => {
  it('takes the focus with the first character in it, and what is typed next follows it', async () => {
    const { user, input, options } = draw('c');
    expect(document.activeElement).toBe(input);
    await user.keyboard('afe');
    expect((input as HTMLInputElement).value).toBe('cafe');
    expect(options().map((option) => option.querySelector('.searchResultLabel')?.textContent)).toEqual([
      'Café',
      'Café.txt',
      'Cafetería Luna',
      'Mi café favorito',
      'Carta Fiel',
      'Recetas',
    ]);
    const list = screen.getByRole('listbox', { name: 'Shortcuts found' });
    expect(input.getAttribute('aria-controls')).toBe(list.id);
    expect(input.getAttribute('aria-expanded')).toBe('true');
    expect(input.getAttribute('aria-activedescendant')).toBe(options()[0]?.id);
  });

  it('moves the selection with Up and Down, round the ends, and opens the selected one with Enter', async () => {
    const { user, chosen, selectedLabel, input, options } = draw();
    await user.keyboard('docs');
    expect(selectedLabel()).toEqual(['Docs work']);
    await user.keyboard('{ArrowDown}');
    expect(selectedLabel()).toEqual(['Docs home']);
    expect(input.getAttribute('aria-activedescendant')).toBe(options()[1]?.id);
    await user.keyboard('{ArrowDown}');
    expect(selectedLabel()).toEqual(['Docs work']);
    await user.keyboard('{ArrowUp}');
    expect(selectedLabel()).toEqual(['Docs home']);
    await user.keyboard('{Enter}');
    expect(chosen()).toEqual([['Docs home', 'https://docs.example/h', false]]);
    // Typing again selects the best match.
    await user.keyboard(' w');
    expect(selectedLabel()).toEqual(['Docs work']);
  });

  it('shows a folder or file with Shift+Enter, and opens a website', async () => {
    const { user, chosen } = draw();
    await user.keyboard('recetas{Shift>}{Enter}{/Shift}');
    await user.clear(screen.getByRole('combobox'));
    await user.keyboard('docs home{Shift>}{Enter}{/Shift}');
    expect(chosen()).toEqual([
      ['Recetas', '/home/ana/Cafeteras', true],
      ['Docs home', 'https://docs.example/h', false],
    ]);
  });

  it('opens nothing with Enter when nothing matches, and says so', async () => {
    const { user, chosen, options, input } = draw('z');
    await user.keyboard('zz{Enter}{Shift>}{Enter}{/Shift}{ArrowDown}{Enter}');
    expect(options()).toEqual([]);
    expect(chosen()).toEqual([]);
    expect(screen.getByText('No shortcut matches')).toBeTruthy();
    expect(input.getAttribute('aria-expanded')).toBe('false');
    expect(input.hasAttribute('aria-activedescendant')).toBe(false);
  });

  it('clears and closes on Escape and on its close button', async () => {
    const first = draw('cafe');
    await first.user.keyboard('{Escape}');
    expect(screen.getByText('closed')).toBeTruthy();
    expect(first.chosen()).toEqual([]);
    document.body.innerHTML = '';
    const second = draw('cafe');
    await second.user.click(screen.getByRole('button', { name: 'Close the search' }));
    expect(screen.getByText('closed')).toBeTruthy();
  });

  it('opens a result on a click, and shows it with Shift+click', async () => {
    const { user, chosen, input } = draw('r');
    const list = screen.getByRole('listbox');
    await user.click(within(list).getByText('Recetas'));
    await user.keyboard('{Shift>}');
    await user.click(within(list).getByText('Recetas'));
    await user.keyboard('{/Shift}');
    expect(chosen()).toEqual([
      ['Recetas', '/home/ana/Cafeteras', false],
      ['Recetas', '/home/ana/Cafeteras', true],
    ]);
    // The input keeps the focus.
    expect(document.activeElement).toBe(input);
  });

  it('takes the focus back, caret at the end, when the dashboard asks again (Ctrl+F, or text typed on the board)', () => {
    const props = {
      results: [],
      selected: 0,
      texts: Strings.en,
      onQueryChange: () => undefined,
      onSelect: () => undefined,
      onChoose: () => undefined,
      onClose: () => undefined,
    };
    const { rerender } = render(<SearchLine {...props} query="ca" focusRequest={1} />);
    const input = screen.getByRole<HTMLInputElement>('combobox');
    input.setSelectionRange(0, 0);
    input.blur();
    rerender(<SearchLine {...props} query="ca" focusRequest={2} />);
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([2, 2]);
    input.blur();
    rerender(<SearchLine {...props} query="caf" focusRequest={3} />);
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([3, 3]);
  });

  it('draws its texts in Spanish', () => {
    render(
      <SearchLine
        query="cafe"
        results={search(index, 'cafe', new Map()).results}
        selected={0}
        focusRequest={0}
        texts={Strings.es}
        onQueryChange={() => undefined}
        onSelect={() => undefined}
        onChoose={() => undefined}
        onClose={() => undefined}
      />,
    );
    expect(screen.getByRole('combobox', { name: 'Buscar accesos' })).toBeTruthy();
    expect(screen.getByRole('listbox', { name: 'Accesos encontrados' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Cerrar la búsqueda' })).toBeTruthy();
  });
});
