// The search's keyboard rules: what a key press means, given where the focus
// is and what is open. Pure; the dashboard's key listener and the search
// line's input both ask it and carry out the answer, and call
// preventDefault for every answer other than "none".
//
// - A dialog or a menu open, a field of the page focused, or a composition
//   (an input method) under way: the key belongs to them; nothing.
// - Ctrl+F (or Cmd+F) opens the search line, or focuses it, as it is; so does
//   "/" outside the line.
// - Outside the line, a printable character other than the blank opens the
//   line and adds the character to its text; keys typed before the line has
//   the focus are added the same way, so none is lost.
// - While the line is open, from the line or from the board: Up and Down move
//   the selection; Escape clears the line and closes it. Enter opens the
//   selected shortcut and Shift+Enter shows a selected folder or file in the
//   file manager (a website opens); with nothing selected both do nothing.
//   Enter on a focused control of the board (a button) stays the control's.
import type { KindName } from '../model';

/** Where the focus is. */
export type FocusKind =
  /** Nothing that takes keys: the page, the board, a shortcut. */
  | 'board'
  /** A button, link or other control that Enter and the blank activate. */
  | 'control'
  /** A text field, list or editable element other than the search line. */
  | 'field'
  /** The search line's own input. */
  | 'search';

export interface KeyInput {
  /** KeyboardEvent.key */
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  /** True while an input method composes (KeyboardEvent.isComposing). */
  isComposing?: boolean;
  /** True when AltGr is held (KeyboardEvent.getModifierState('AltGraph')): its characters are typed text. */
  altGraph?: boolean;
}

export interface KeyContext {
  focus: FocusKind;
  /** A dialog is open. */
  dialogOpen: boolean;
  /** A context menu is open. */
  menuOpen: boolean;
  searchOpen: boolean;
  /** The selected result's kind, or null when nothing is selected. */
  selected: KindName | null;
}

export type KeyAction =
  | { type: 'none' }
  /** Open the line (or keep it open), focus it, and add `text` to its end. */
  | { type: 'open'; text: string }
  | { type: 'move'; by: 1 | -1 }
  /** Open the selected shortcut. */
  | { type: 'launch' }
  /** Show the selected folder or file in the file manager. */
  | { type: 'reveal' }
  /** Clear the line and close it. */
  | { type: 'close' };

const NONE: KeyAction = { type: 'none' };

/** True when `key` is one character that typing puts into text (a key name such as "Enter" is longer). */
function isPrintable(key: string): boolean {
  return [...key].length === 1 && !/\p{Cc}/u.test(key);
}

export function keyAction(input: KeyInput, context: KeyContext): KeyAction {
  const { key } = input;
  const { focus } = context;
  if (context.dialogOpen || context.menuOpen || focus === 'field' || input.isComposing) return NONE;
  const command = input.ctrlKey || input.metaKey;
  if (command && !input.altKey && !input.shiftKey && key.toLowerCase() === 'f') return { type: 'open', text: '' };

  if (context.searchOpen && !command && !input.altKey) {
    switch (key) {
      case 'ArrowDown':
        return { type: 'move', by: 1 };
      case 'ArrowUp':
        return { type: 'move', by: -1 };
      case 'Escape':
        return { type: 'close' };
      case 'Enter':
        if (focus === 'control' || context.selected === null) return NONE;
        return input.shiftKey && context.selected !== 'links' ? { type: 'reveal' } : { type: 'launch' };
    }
  }

  if (focus === 'search') return NONE;
  const typed = !command && (!input.altKey || input.altGraph === true);
  if (!typed || !isPrintable(key) || key === ' ') return NONE;
  return { type: 'open', text: key === '/' ? '' : key };
}

/** The focus kind of `element` (document.activeElement); `searchInput` is the search line's input. */
export function focusKindOf(element: Element | null, searchInput: Element | null): FocusKind {
  if (element === null) return 'board';
  if (searchInput !== null && element === searchInput) return 'search';
  if (element instanceof HTMLElement && element.isContentEditable) return 'field';
  switch (element.tagName) {
    case 'INPUT': {
      const type = (element as HTMLInputElement).type;
      return ['button', 'submit', 'reset', 'checkbox', 'radio', 'image'].includes(type) ? 'control' : 'field';
    }
    case 'TEXTAREA':
    case 'SELECT':
      return 'field';
    case 'BUTTON':
    case 'A':
    case 'SUMMARY':
      return 'control';
    default:
      return 'board';
  }
}

/** What the rules read of a key event: a DOM KeyboardEvent or React's. */
export type KeyEventLike = Pick<
  KeyboardEvent,
  'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey' | 'getModifierState'
> & { isComposing?: boolean; nativeEvent?: { isComposing?: boolean } };

/** The part of a key event the rules read. */
export function keyInputOf(event: KeyEventLike): KeyInput {
  return {
    key: event.key,
    ctrlKey: event.ctrlKey,
    metaKey: event.metaKey,
    altKey: event.altKey,
    shiftKey: event.shiftKey,
    isComposing: event.isComposing ?? event.nativeEvent?.isComposing ?? false,
    altGraph: event.getModifierState('AltGraph'),
  };
}
