import { fireEvent } from '@testing-library/react';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import Board, { type BoardProps } from './Board';
import { TEMPLATE, USER, blockOf, drawBoard, rows, shortcut } from './boardFixture';
import { fileIcon } from './fileIconTable';
import { FOLDER_ICON, NO_FAVICON, loadFileIcons } from './icons';
import { keptIconSrc } from './siteIcons';

// The file-type icons load on their own; here they are in before any drawing.
beforeAll(async () => {
  await loadFileIcons();
});

/** The labels shown in each group of each row: [row][links, carpetas, archivos]. */
function shown(): string[][][] {
  return rows().map((row) =>
    ['links', 'carpetas', 'archivos'].map((group) => {
      const element = row.querySelector(`.accesos > .${group}`);
      expect(element?.firstElementChild?.className).toBe('accessSpacer');
      return Array.from(element?.querySelectorAll('.acceso .txtCenter') ?? []).map((p) => p.textContent ?? '');
    }),
  );
}

describe('Board phases', () => {
  const links = [shortcut('L1', 1), shortcut('L0', 0)];
  const folders = [shortcut('F0', 0)];
  const archivos = [shortcut('A1', 1), shortcut('A1b', 1)];
  const none = [
    [[], [], []],
    [[], [], []],
  ];
  it.each<[string, Partial<BoardProps>, string[][][]]>([
    ['nothing arrived', { user: '', template: '', links: '', folders: '', archivos: '' }, []],
    ['the user document only', { template: '', links: '', folders: '', archivos: '' }, []],
    ['shortcuts before the template', { template: '', links, folders, archivos }, []],
    ['the template, no list yet', { links: '', folders: '', archivos: '' }, none],
    ['every list empty', {}, none],
    [
      'the websites',
      { links, folders: '', archivos: '' },
      [
        [['L0'], [], []],
        [['L1'], [], []],
      ],
    ],
    [
      'the folders',
      { links: '', folders, archivos: '' },
      [
        [[], ['F0'], []],
        [[], [], []],
      ],
    ],
    [
      'the files, in list order',
      { links: '', folders: '', archivos },
      [
        [[], [], []],
        [[], [], ['A1', 'A1b']],
      ],
    ],
  ])('%s', (_name, state, expected) => {
    drawBoard(state);
    const section = document.getElementById('folderList');
    expect(section?.className).toBe('container-fluid');
    expect(shown()).toEqual(expected);
  });

  it('puts a shortcut in the row whose slot id is the same number, and nowhere for any other value', () => {
    drawBoard({
      links: [shortcut('n0', 0), shortcut('s0', '0'), shortcut('s1', '1'), shortcut('x', 99), shortcut('nul', null)],
    });
    expect(shown().map((row) => row[0])).toEqual([['n0'], []]);
  });
});

describe('Board rows', () => {
  it('draws the slots in array order with picture, label and category name', () => {
    const template = {
      folders: [
        { id: 1, img: 'b.png', label_es: 'Ocio', label_en: 'Leisure' },
        null,
        'text',
        7,
        ['array'],
        { id: 0, label_es: 'Trabajo', label_en: 'Work' },
        { id: 5, img: 5, label_en: 9 },
      ],
    };
    drawBoard({ template });
    // A picture that fails leaves the circle empty.
    const picture = rows()[0]?.querySelector<HTMLElement>('.folderAvatar') as HTMLElement;
    fireEvent.error(picture);
    expect(picture.style.visibility).toBe('hidden');
    const drawn = rows().map((row) => ({
      cells: Array.from(row.children).map((cell) => cell.className),
      picture: row.querySelector('.label .folderAvatar')?.getAttribute('src'),
      label: row.querySelector('.label .folderName')?.textContent,
      category: row.querySelector('.category .folderCategory')?.textContent,
    }));
    const cells = ['label', 'category', 'add', 'accesos'];
    expect(drawn).toEqual([
      { cells, picture: '/templates/2/images/folders/b.png', label: 'Leisure', category: 'Música' },
      { cells, picture: null, label: 'Work', category: 'Click para edit...' },
      { cells, picture: null, label: '', category: '' },
    ]);
  });

  it.each([
    ['es', ['Trabajo', 'Ocio']],
    ['en', ['Work', 'Leisure']],
    ['fr', ['Work', 'Leisure']],
  ])('in language %s labels the slots %j', (lang, labels) => {
    drawBoard({ user: { ...USER, settings: { current_template: '2', lang } } });
    expect(rows().map((row) => row.querySelector('.folderName')?.textContent)).toEqual(labels);
  });

  it('draws no rows for a template without a folders array', () => {
    drawBoard({ template: { type: 0, folders: { 0: TEMPLATE.folders } } });
    expect(rows()).toHaveLength(0);
  });

  it.each([
    ['a'.repeat(15), 'a'.repeat(15), false],
    ['b'.repeat(16), 'b'.repeat(15) + '...', true],
    ['c'.repeat(14) + '\u{1F600}', 'c'.repeat(14) + '\uD83D...', true],
  ])('shows the category name %j as %j (tooltip: %s)', (name, text, tooltip) => {
    drawBoard({ user: { ...USER, categorias: { '0': name } } });
    const element = rows()[0]?.querySelector('.folderCategory');
    expect(element?.textContent).toBe(text);
    expect(element?.className).toBe(tooltip ? 'folderCategory toolt' : 'folderCategory');
    expect(element?.getAttribute('data-title')).toBe(tooltip ? name : null);
  });

  it('runs addAcceso and changeCatToEdit with the slot id, through no dialog attributes yet', () => {
    const { props } = drawBoard();
    const second = rows()[1];
    const plus = second?.querySelector<HTMLElement>('.add .addIcon');
    const pencil = second?.querySelector<HTMLElement>('.category .folderEdit');
    expect(plus?.textContent).toBe('+');
    expect(pencil?.className).toBe('bi bi-pencil-square folderEdit');
    fireEvent.click(plus as HTMLElement);
    fireEvent.click(pencil as HTMLElement);
    expect(props.addAcceso).toHaveBeenCalledWith(1);
    expect(props.changeCatToEdit).toHaveBeenCalledWith(1);
    const attributes = [plus, pencil].flatMap((element) => element?.getAttributeNames() ?? []);
    expect(attributes.filter((name) => name.startsWith('data-bs-'))).toEqual([]);
  });
});

describe('Board shortcuts', () => {
  it('shows each kind’s icon and its cut label with the full label as tooltip', () => {
    const url = 'https://a.example/p?q=1 2';
    drawBoard({
      links: [shortcut('w', 0, 'abcdefgh', url)],
      folders: [shortcut('f', 0, 'abcdefghi', '/Users/ana/Docs')],
      archivos: [shortcut('a', 0, 'informe', '/Users/ana/informe.pdf')],
    });
    const drawn = Array.from(document.querySelectorAll('.acceso')).map((item) => {
      const img = item.querySelector('.accesoBlock > img');
      const label = item.querySelector('.accesoBlock > p');
      return [
        img?.getAttribute('src'),
        img?.getAttribute('alt'),
        label?.className,
        label?.getAttribute('data-title'),
        label?.textContent,
      ];
    });
    expect(drawn).toEqual([
      [keptIconSrc('https://a.example'), 'link', 'txtCenter toolt', 'abcdefgh', 'abcdefgh'],
      [FOLDER_ICON, 'carpeta', 'txtCenter toolt', 'abcdefghi', 'abcdef...'],
      [fileIcon('/Users/ana/informe.pdf'), 'imgAcceso', 'txtCenter toolt', 'informe', 'informe'],
    ]);
  });

  it('shows the globe while a site icon is looked up, and nothing else on its error', () => {
    drawBoard({ links: [shortcut('w', 0, 'w', 'https://offline.example')] });
    const img = document.querySelector<HTMLImageElement>('.links img') as HTMLImageElement;
    fireEvent.error(img);
    expect(img.getAttribute('src')).toBe(NO_FAVICON);
    fireEvent.error(img);
    expect(img.getAttribute('src')).toBe(NO_FAVICON);
    expect(document.querySelectorAll('.links img')).toHaveLength(1);
  });

  it('opens the address on a click', () => {
    const { props } = drawBoard({ folders: [shortcut('f', 0, 'Docs', '/Users/ana/Docs')] });
    fireEvent.click(blockOf('Docs'));
    expect(props.openElement).toHaveBeenCalledExactlyOnceWith('/Users/ana/Docs', expect.any(String));
  });

  it('draws stored markup and script addresses as text and runs nothing', () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    const markup = '<img src=x onerror=alert(1)>';
    const { props, container } = drawBoard({
      user: { ...USER, categorias: { '0': markup } },
      template: { folders: [{ id: 0, img: '1.png', label_en: '<b>x</b>' }] },
      links: [shortcut('m', 0, markup, 'javascript:alert(1)')],
      folders: [shortcut('n', 0, 42, { path: '/x' })],
      archivos: [shortcut('o', 0, ['a'], 7)],
    });
    expect(container.querySelectorAll('b, a, [onerror]')).toHaveLength(0);
    expect(container.querySelectorAll('img')).toHaveLength(4);
    expect(rows()[0]?.querySelector('.folderName')?.textContent).toBe('<b>x</b>');
    expect(rows()[0]?.querySelector('.folderCategory')?.getAttribute('data-title')).toBe(markup);
    const labels = Array.from(container.querySelectorAll('.accesoBlock > p'));
    expect(labels.map((p) => [p.textContent, p.getAttribute('data-title')])).toEqual([
      ['<img s...', markup],
      ['', ''],
      ['', ''],
    ]);
    expect(container.querySelector('.links img')?.getAttribute('src')).toBe(NO_FAVICON);
    expect(container.querySelector('.archivos img')?.getAttribute('src')).toBe(fileIcon(''));

    const blocks = Array.from(container.querySelectorAll<HTMLElement>('.accesoBlock'));
    blocks.forEach((block) => fireEvent.click(block));
    // The address goes to the host as text; only text is passed on.
    expect(props.openElement).toHaveBeenCalledExactlyOnceWith('javascript:alert(1)', expect.any(String));
    expect(alert).not.toHaveBeenCalled();
  });
});

describe('Board redrawing only what changed', () => {
  it('shows a new delivery’s labels, addresses and rows, and runs the operations the dashboard passed last', () => {
    const { props, rerender } = drawBoard({
      folders: [shortcut('a', 0, 'Alpha', '/x/a'), shortcut('b', 0, 'Beta', '/x/b'), shortcut('c', 0, 'Delta', '/x/c')],
    });
    const beta = blockOf('Beta');
    // A new list of new objects, as each delivery is: one moved to row 1,
    // one readdressed, one renamed.
    const openElement = vi.fn();
    const addAcceso = vi.fn();
    rerender(
      <Board
        {...props}
        folders={[
          shortcut('a', 1, 'Alpha', '/x/a'),
          shortcut('b', 0, 'Beta', '/y/b'),
          shortcut('c', 0, 'Gamma', '/x/c'),
        ]}
        openElement={openElement}
        addAcceso={addAcceso}
      />,
    );
    expect(shown().map((row) => row[1])).toEqual([['Beta', 'Gamma'], ['Alpha']]);
    expect(blockOf('Beta')).toBe(beta);
    fireEvent.click(blockOf('Beta'));
    fireEvent.click(blockOf('Gamma'));
    fireEvent.click(rows()[0]?.querySelector('.add .addIcon') as HTMLElement);
    expect(openElement.mock.calls).toEqual([
      ['/y/b', 'Beta'],
      ['/x/c', 'Gamma'],
    ]);
    expect(addAcceso).toHaveBeenCalledExactlyOnceWith(0);
    expect(props.openElement).not.toHaveBeenCalled();
    expect(props.addAcceso).not.toHaveBeenCalled();
  });
});
