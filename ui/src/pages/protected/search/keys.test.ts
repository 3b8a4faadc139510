import { describe, expect, it } from 'vitest';
import { focusKindOf, keyAction, type KeyAction, type KeyContext, type KeyInput } from './keys';

const key = (k: string, mods: Partial<KeyInput> = {}): KeyInput => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});
const board: KeyContext = { focus: 'board', dialogOpen: false, menuOpen: false, searchOpen: false, selected: null };
const inLine: KeyContext = { ...board, focus: 'search', searchOpen: true, selected: 'links' };

const none: KeyAction = { type: 'none' };
const open = (text: string): KeyAction => ({ type: 'open', text });

describe('keyAction', () => {
  it.each<[string, KeyInput, KeyContext, KeyAction]>([
    // Typing on the board opens the line with the character in it.
    ['a letter on the board', key('a'), board, open('a')],
    ['a capital', key('C', { shiftKey: true }), board, open('C')],
    ['an accented letter', key('é'), board, open('é')],
    ['a digit with the focus on a button', key('7'), { ...board, focus: 'control' }, open('7')],
    ['AltGr typing a character', key('@', { altKey: true, altGraph: true }), board, open('@')],
    ['another letter while the line opens', key('b'), { ...board, searchOpen: true }, open('b')],
    ['Ctrl+F', key('f', { ctrlKey: true }), board, open('')],
    ['Cmd+F', key('F', { metaKey: true }), board, open('')],
    ['Ctrl+F in the line', key('f', { ctrlKey: true }), inLine, open('')],
    ['"/"', key('/'), board, open('')],
    // What opens nothing.
    ['the blank', key(' '), board, none],
    ['Ctrl+C', key('c', { ctrlKey: true }), board, none],
    ['Alt+a', key('a', { altKey: true }), board, none],
    ['Ctrl+Shift+F', key('F', { ctrlKey: true, shiftKey: true }), board, none],
    ['a key name', key('Tab'), board, none],
    ['a dead key', key('Dead'), board, none],
    ['Escape with the line closed', key('Escape'), board, none],
    ['Enter with the line closed', key('Enter'), board, none],
    ['Up with the line closed', key('ArrowUp'), board, none],
    ['typing in a dialog’s field', key('a'), { ...board, focus: 'field', dialogOpen: true }, none],
    ['"/" in a dialog’s field', key('/'), { ...board, focus: 'field', dialogOpen: true }, none],
    ['Ctrl+F in a dialog', key('f', { ctrlKey: true }), { ...board, dialogOpen: true }, none],
    [
      'a letter in an open dialog, focus on its button',
      key('a'),
      { ...board, focus: 'control', dialogOpen: true },
      none,
    ],
    ['a letter in an open menu', key('a'), { ...board, menuOpen: true }, none],
    ['Down in an open menu over the line', key('ArrowDown'), { ...inLine, focus: 'board', menuOpen: true }, none],
    ['Escape in a dialog over the line', key('Escape'), { ...inLine, dialogOpen: true }, none],
    ['a letter in a field outside any dialog', key('a'), { ...board, focus: 'field' }, none],
    ['a composition under way', key('a', { isComposing: true }), board, none],
    // In the line: typing is the input's own.
    ['a letter in the line', key('a'), inLine, none],
    ['"/" in the line', key('/'), inLine, none],
    ['Down', key('ArrowDown'), inLine, { type: 'move', by: 1 }],
    ['Up', key('ArrowUp'), inLine, { type: 'move', by: -1 }],
    ['Down from the board', key('ArrowDown'), { ...inLine, focus: 'board' }, { type: 'move', by: 1 }],
    ['Escape', key('Escape'), inLine, { type: 'close' }],
    ['Escape from the board', key('Escape'), { ...inLine, focus: 'board' }, { type: 'close' }],
    ['Enter', key('Enter'), inLine, { type: 'launch' }],
    ['Enter from the board', key('Enter'), { ...inLine, focus: 'board' }, { type: 'launch' }],
    ['Enter on a focused button', key('Enter'), { ...inLine, focus: 'control' }, none],
    ['Enter with nothing selected', key('Enter'), { ...inLine, selected: null }, none],
    ['Shift+Enter with nothing selected', key('Enter', { shiftKey: true }), { ...inLine, selected: null }, none],
    [
      'Shift+Enter on a folder',
      key('Enter', { shiftKey: true }),
      { ...inLine, selected: 'folders' },
      { type: 'reveal' },
    ],
    [
      'Shift+Enter on a file',
      key('Enter', { shiftKey: true }),
      { ...inLine, selected: 'archivos' },
      { type: 'reveal' },
    ],
    ['Shift+Enter on a website opens it', key('Enter', { shiftKey: true }), inLine, { type: 'launch' }],
    ['Ctrl+Enter', key('Enter', { ctrlKey: true }), inLine, none],
  ])('%s', (_name, input, context, expected) => {
    expect(keyAction(input, context)).toEqual(expected);
  });
});

describe('focusKindOf', () => {
  it.each<[string, string, string]>([
    ['<input type="text">', 'input', 'field'],
    ['<input>', 'input', 'field'],
    ['<input type="email">', 'input', 'field'],
    ['<input type="checkbox">', 'input', 'control'],
    ['<input type="submit">', 'input', 'control'],
    ['<textarea></textarea>', 'textarea', 'field'],
    ['<select><option>a</option></select>', 'select', 'field'],
    ['<button>b</button>', 'button', 'control'],
    ['<a href="#x">x</a>', 'a', 'control'],
    ['<div contenteditable="true">x</div>', 'div', 'field'],
    ['<div tabindex="0">x</div>', 'div', 'board'],
  ])('%s is a %s', (markup, selector, kind) => {
    document.body.innerHTML = markup;
    const element = document.body.querySelector(selector);
    // jsdom has no editing host logic: it reports contentEditable only through the attribute.
    if (element instanceof HTMLElement && element.getAttribute('contenteditable') === 'true') {
      Object.defineProperty(element, 'isContentEditable', { value: true });
    }
    expect(focusKindOf(element, null)).toBe(kind);
  });

  it('tells the search line’s input from other fields, and the page from an element', () => {
    document.body.innerHTML = '<input id="line"><input id="other">';
    const line = document.getElementById('line');
    expect(focusKindOf(line, line)).toBe('search');
    expect(focusKindOf(document.getElementById('other'), line)).toBe('field');
    expect(focusKindOf(document.body, line)).toBe('board');
    expect(focusKindOf(null, line)).toBe('board');
  });
});
