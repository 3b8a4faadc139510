// The search inside the real dashboard, with Bootstrap's own modal script:
// keys typed on the page, the dialogs and menus that keep them, the board
// dimmed, and the choices reaching the host calls.
import 'bootstrap/dist/js/bootstrap.bundle.min.js';
import { act, fireEvent } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openDashboard, type ShortcutLists } from '../../../test/dashboardFixture';
import * as fake from '../../../test/fakeFacade';
import { blockOf } from '../board/boardFixture';
import { BoardMarks, DIMMED_ATTRIBUTE, dimShortcuts } from './boardMarks';
import { SEARCH_REQUESTED_EVENT, startKeyBuffer, takeEarlyKeys } from './earlyKeys';
import { SEARCH_INPUT_ID } from './SearchLine';
import { USE_COUNTS_KEY } from './useCounts';

vi.mock('../../../cloud/facade', () => import('../../../test/fakeFacade'));
const host = vi.hoisted(() => ({
  openPath: vi.fn<(path: string) => Promise<void>>(() => Promise.resolve()),
  showInFileManager: vi.fn<(path: string) => Promise<void>>(() => Promise.resolve()),
}));
vi.mock('../../../host', async (original) => ({
  ...(await original<typeof import('../../../host')>()),
  openPath: host.openPath,
  showInFileManager: host.showInFileManager,
}));

const uid = fake.fakeUser.uid;
const entry = (slot: number, label: string, url: string) => ({ id_folder: slot, id_user: uid, icon: '', label, url });
const SHORTCUTS: ShortcutLists = {
  links: [
    ['L1', entry(0, 'Planet news', 'https://planet.example/')],
    ['L2', entry(7, 'Café', 'https://cafe.example/')],
  ],
  folders: [['F1', entry(0, 'Projects', '/home/ana/Projects')]],
  archivos: [['A1', entry(7, 'Plan', '/home/ana/plan.pdf')]],
};

/** Lets settled promises run their callbacks. */
const flush = () => act(async () => {});

async function openBoard() {
  await openDashboard(SHORTCUTS);
}

beforeEach(() => {
  fake.resetFake();
  fake.recordConsole();
  localStorage.clear();
  host.openPath.mockClear();
  host.showInFileManager.mockClear();
  takeEarlyKeys();
  fake.emitAuthState(fake.fakeUser);
});

afterEach(() => {
  document.querySelectorAll('.modal-backdrop').forEach((e) => e.remove());
  document.body.className = '';
});

const line = () => document.getElementById(SEARCH_INPUT_ID) as HTMLInputElement | null;
const listed = () =>
  Array.from(document.querySelectorAll('#searchResultList .searchResultLabel')).map((e) => e.textContent);
const dimmed = () =>
  Array.from(document.querySelectorAll(`#folderList [${DIMMED_ATTRIBUTE}] .txtCenter`)).map((e) =>
    e.getAttribute('data-title'),
  );
const openPaths = () => host.openPath.mock.calls.map(([path]) => path);

describe('typing on the board', () => {
  it('a character opens the line with it; the board dims what the query does not find', async () => {
    await openBoard();
    const user = userEvent.setup();
    expect(line()).toBeNull();
    await user.keyboard('pl');
    expect(document.activeElement).toBe(line());
    expect(line()?.value).toBe('pl');
    // Rows in template order; "Café" by its address (example).
    expect(listed()).toEqual(['Planet news', 'Plan', 'Café']);
    expect(dimmed()).toEqual(['Projects']);
    await user.keyboard('an');
    // The exact label first.
    expect(listed()).toEqual(['Plan', 'Planet news']);
    expect(dimmed()).toEqual(['Projects', 'Café']);
  });

  it.each([
    ['Ctrl+F', '{Control>}f{/Control}'],
    ['"/"', '/'],
  ])('%s opens the line empty, dimming nothing', async (_name, keys) => {
    await openBoard();
    await userEvent.setup().keyboard(keys);
    expect(line()?.value).toBe('');
    expect(document.activeElement).toBe(line());
    expect(listed()).toEqual([]);
    expect(dimmed()).toEqual([]);
  });

  it('Escape clears and closes the line, and the board is whole again', async () => {
    await openBoard();
    const user = userEvent.setup();
    await user.keyboard('caf');
    expect(dimmed()).not.toEqual([]);
    await user.keyboard('{Escape}');
    expect(line()).toBeNull();
    expect(dimmed()).toEqual([]);
    await user.keyboard('p');
    expect(line()?.value).toBe('p');
  });

  it('keys with a dialog open, in a menu, on a control or with a modifier open no search', async () => {
    await openBoard();
    const user = userEvent.setup();
    // The category dialog's name field.
    act(() => void document.querySelector<HTMLElement>('#folderList .folderEdit')?.click());
    const field = document.querySelector<HTMLInputElement>('.modal.show input[type=text]');
    expect(field).not.toBeNull();
    field?.focus();
    await user.keyboard('x');
    expect(line()).toBeNull();
    expect(field?.value).toContain('x');
    // The dialog open, the focus on its panel rather than a field.
    (document.querySelector('.modal.show') as HTMLElement).focus();
    await user.keyboard('y');
    expect(line()).toBeNull();
    fireEvent.keyDown(document.querySelector('.modal.show') as HTMLElement, { key: 'Escape' });
    await flush();
    expect(document.querySelector('.modal.show')).toBeNull();
    // A shortcut's context menu.
    fireEvent.contextMenu(blockOf('Plan'), { button: 2, clientX: 20, clientY: 20 });
    expect(document.querySelector('[role=menu]')).not.toBeNull();
    await user.keyboard('p');
    expect(line()).toBeNull();
    await user.keyboard('{Escape}');
    expect(document.querySelector('[role=menu]')).toBeNull();
    // The blank, Alt and Ctrl with a letter.
    (document.activeElement as HTMLElement | null)?.blur();
    await user.keyboard(' {Alt>}p{/Alt}{Control>}p{/Control}');
    expect(line()).toBeNull();
  });
});

describe('choosing', () => {
  it('Enter opens the best match through openPath, counts it, closes the line', async () => {
    await openBoard();
    const user = userEvent.setup();
    await user.keyboard('proj{Enter}');
    expect(openPaths()).toEqual(['/home/ana/Projects']);
    expect(line()).toBeNull();
    expect(dimmed()).toEqual([]);
    expect(JSON.parse(localStorage.getItem(USE_COUNTS_KEY) ?? '{}')).toHaveProperty(['folders/F1', 0], 1);
  });

  it('Down moves the selection; the opened one comes first the next time among equals', async () => {
    await openBoard();
    const user = userEvent.setup();
    await user.keyboard('pla');
    expect(listed()).toEqual(['Planet news', 'Plan']);
    await user.keyboard('{ArrowDown}{Enter}');
    expect(openPaths()).toEqual(['/home/ana/plan.pdf']);
    await user.keyboard('pla');
    expect(listed()).toEqual(['Plan', 'Planet news']);
    await user.keyboard('{ArrowUp}{Enter}');
    expect(openPaths()).toEqual(['/home/ana/plan.pdf', 'https://planet.example/']);
  });

  it('Enter with nothing selected opens nothing and leaves the line as it is', async () => {
    await openBoard();
    const user = userEvent.setup();
    await user.keyboard('zzz{Enter}');
    expect(openPaths()).toEqual([]);
    expect(line()?.value).toBe('zzz');
    // Nothing matches: the whole board is dimmed.
    expect(dimmed()).toHaveLength(4);
  });

  it.each([
    ['a file: the file manager', 'plan', [], ['/home/ana/plan.pdf']],
    ['a folder: the file manager', 'proj', [], ['/home/ana/Projects']],
    ['a website: opened', 'cafe', ['https://cafe.example/'], []],
  ])('Shift+Enter on %s', async (_name, query, opened, shown) => {
    await openBoard();
    await userEvent.setup().keyboard(`${query}{Shift>}{Enter}{/Shift}`);
    expect(openPaths()).toEqual(opened);
    expect(host.showInFileManager.mock.calls.map(([path]) => path)).toEqual(shown);
    expect(line()).toBeNull();
  });

  it('a file manager that cannot show the file: its folder is opened', async () => {
    host.showInFileManager.mockImplementationOnce(() => Promise.reject(new Error('no file manager')));
    await openBoard();
    await userEvent.setup().keyboard('plan{Shift>}{Enter}{/Shift}');
    await flush();
    expect(host.showInFileManager.mock.calls.map(([path]) => path)).toEqual(['/home/ana/plan.pdf']);
    expect(openPaths()).toEqual(['/home/ana']);
  });

  it('a click on the board still opens a shortcut, the line closed or open, and counts for the order', async () => {
    await openBoard();
    act(() => void blockOf('Plan').click());
    const user = userEvent.setup();
    await user.keyboard('caf');
    act(() => void blockOf('Projects').click());
    expect(openPaths()).toEqual(['/home/ana/plan.pdf', '/home/ana/Projects']);
    await user.keyboard('{Escape}pla');
    // "Plan" was opened by the mouse: first among the label prefixes.
    expect(listed()).toEqual(['Plan', 'Planet news']);
    expect(JSON.parse(localStorage.getItem(USE_COUNTS_KEY) ?? '{}')).toHaveProperty(['archivos/A1', 0], 1);
  });
});

describe('before the board is up', () => {
  const hostAsks = (event: string) => act(() => void window.dispatchEvent(new CustomEvent(event)));

  it('keys typed while it comes up are in the line when it opens', async () => {
    startKeyBuffer();
    fireEvent.keyDown(document.body, { key: 'p' });
    fireEvent.keyDown(document.body, { key: 'r' });
    await openBoard();
    expect(line()?.value).toBe('pr');
    await userEvent.setup().keyboard('o');
    expect(listed()).toEqual(['Projects']);
  });

  it('a press of the mouse or a field taking the focus forgets them', async () => {
    startKeyBuffer();
    fireEvent.keyDown(document.body, { key: 'p' });
    fireEvent.mouseDown(document.body);
    const input = document.body.appendChild(document.createElement('input'));
    fireEvent.keyDown(document.body, { key: 'q' });
    input.focus();
    input.remove();
    await openBoard();
    expect(line()).toBeNull();
  });

  it('the host asking for a search opens the line, before the board is up and after', async () => {
    startKeyBuffer();
    hostAsks(SEARCH_REQUESTED_EVENT);
    await openBoard();
    expect(line()?.value).toBe('');
    await userEvent.setup().keyboard('{Escape}');
    expect(line()).toBeNull();
    hostAsks('orvanti:something-else');
    expect(line()).toBeNull();
    hostAsks(SEARCH_REQUESTED_EVENT);
    expect(document.activeElement).toBe(line());
  });
});

describe('dimShortcuts', () => {
  const board = () => {
    const root = document.createElement('div');
    root.innerHTML = ['a1 a2', 'b1 b2 b3']
      .map((keys) => `<div class="group">${keys.replace(/\w+/g, '<p data-search-key="$&"></p>')}</div>`)
      .join('');
    return root;
  };
  const marked = (root: Element) =>
    Array.from(root.querySelectorAll(`[${DIMMED_ATTRIBUTE}]`)).map((e) => e.getAttribute('data-search-key') ?? 'group');

  it.each([
    ['a group without a match is marked whole', ['b2'], ['group', 'b1', 'b3']],
    ['every group matches: the shortcuts one by one', ['a1', 'b3'], ['a2', 'b1', 'b2']],
    ['nothing matches: every group', [], ['group', 'group']],
    ['everything matches: nothing', ['a1', 'a2', 'b1', 'b2', 'b3'], []],
  ])('%s', (_name, keys, expected) => {
    const root = board();
    // Marks left by an earlier query are taken away where they no longer hold.
    dimShortcuts(root, new Set(['a1']));
    dimShortcuts(root, new Set(keys));
    expect(marked(root)).toEqual(expected);
    dimShortcuts(root, null);
    expect(marked(root)).toEqual([]);
  });

  it('kept from one query to the next, touches only the marks that change and follows a changed board', async () => {
    const root = board();
    const marks = new BoardMarks();
    const touched: string[] = [];
    const watch = new MutationObserver((records) =>
      records.forEach((r) => touched.push((r.target as Element).getAttribute('data-search-key') ?? 'group')),
    );
    watch.observe(root, { attributes: true, attributeFilter: [DIMMED_ATTRIBUTE], subtree: true });
    const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

    marks.apply(root, new Set(['a1', 'b1']));
    await settle();
    expect(touched).toEqual(['a2', 'b2', 'b3']);
    touched.length = 0;
    marks.apply(root, new Set(['a1', 'b1', 'b2']));
    await settle();
    expect(touched).toEqual(['b2']);

    // A shortcut drawn anew, one added, one whose key changed: read again before marking.
    touched.length = 0;
    const [first, second] = Array.from(root.children);
    const fresh = document.createElement('p');
    fresh.setAttribute('data-search-key', 'a2');
    first.replaceChild(fresh, first.children[1]);
    second.insertAdjacentHTML('beforeend', '<p data-search-key="b4"></p>');
    second.children[0].setAttribute('data-search-key', 'b0');
    marks.apply(root, new Set(['a1', 'b1', 'b2']));
    expect(marked(root)).toEqual(['a2', 'b0', 'b3', 'b4']);
    // A change whose records reached the observer before the next marking.
    second.insertAdjacentHTML('beforeend', '<p data-search-key="b5"></p>');
    await settle();
    marks.apply(root, new Set(['a1', 'b1', 'b2']));
    expect(marked(root)).toEqual(['a2', 'b0', 'b3', 'b4', 'b5']);
    marks.apply(root, null);
    expect(marked(root)).toEqual([]);
    // Closed with nothing left to take away; a board changed meanwhile is read again at the next query.
    marks.apply(root, null);
    second.insertAdjacentHTML('beforeend', '<p data-search-key="b6"></p>');
    await settle();
    marks.apply(root, new Set(['a1', 'b1', 'b2']));
    expect(marked(root)).toEqual(['a2', 'b0', 'b3', 'b4', 'b5', 'b6']);
    marks.disconnect();
    watch.disconnect();
  });
});
