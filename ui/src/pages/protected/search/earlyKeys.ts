// Keys typed before the board can take them: while the interface loads, the
// signed-in account is restored and the board comes up, the characters that
// would open the search line (keys.ts, with nothing open yet) are kept here,
// and so is a search the host asked for (SEARCH_REQUESTED_EVENT on the window);
// the board's search takes them when it opens and from then on handles keys
// itself. A press of the mouse or the focus entering a field forgets what
// was kept: those keys were not meant for the search.
import { focusKindOf, keyAction, keyInputOf } from './keys';

/**
 * The event the host dispatches on the main frame's window to have the
 * board's search line opened (a second start, or a start with the search
 * asked for, brought the window up).
 */
export const SEARCH_REQUESTED_EVENT = 'orvanti:search';

export interface EarlySearch {
  /** The line is to open: a key or the host asked for it. */
  requested: boolean;
  /** The characters typed for it, in order. */
  text: string;
}

const NOTHING: EarlySearch = { requested: false, text: '' };

let kept: EarlySearch = NOTHING;
let stop: (() => void) | null = null;

/** True when a Bootstrap dialog is shown. */
export function dialogShown(root: ParentNode = document): boolean {
  return root.querySelector('.modal.show') !== null;
}

/** True when a menu is open: a shortcut's context menu or a drop-down of the top bar. */
export function menuShown(root: ParentNode = document): boolean {
  return root.querySelector('[role="menu"], .dropdown-menu.show') !== null;
}

/** Starts keeping early keys (again); nothing when it already does. */
export function startKeyBuffer(): void {
  if (stop !== null || typeof document === 'undefined') return;
  kept = NOTHING;
  const onKey = (event: KeyboardEvent) => {
    if (event.defaultPrevented) return;
    const action = keyAction(keyInputOf(event), {
      focus: focusKindOf(document.activeElement, null),
      dialogOpen: dialogShown(),
      menuOpen: menuShown(),
      searchOpen: false,
      selected: null,
    });
    if (action.type !== 'open') return;
    kept = { requested: true, text: kept.text + action.text };
    event.preventDefault();
  };
  const forget = () => {
    kept = NOTHING;
  };
  const onFocus = (event: FocusEvent) => {
    if (event.target instanceof Element && focusKindOf(event.target, null) === 'field') forget();
  };
  const onRequest = () => {
    kept = { ...kept, requested: true };
  };
  document.addEventListener('keydown', onKey);
  document.addEventListener('mousedown', forget, true);
  document.addEventListener('focusin', onFocus, true);
  window.addEventListener(SEARCH_REQUESTED_EVENT, onRequest);
  stop = () => {
    document.removeEventListener('keydown', onKey);
    document.removeEventListener('mousedown', forget, true);
    document.removeEventListener('focusin', onFocus, true);
    window.removeEventListener(SEARCH_REQUESTED_EVENT, onRequest);
  };
}

/** What was kept since the buffer started; the buffer stops until started again. */
export function takeEarlyKeys(): EarlySearch {
  stop?.();
  stop = null;
  const taken = kept;
  kept = NOTHING;
  return taken;
}
