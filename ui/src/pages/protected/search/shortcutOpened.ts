// A shortcut of the board opened with the mouse tells the search, so that its
// use counts hold every opening: the board's shortcut dispatches
// SHORTCUT_OPENED_EVENT (bubbling, its key as the detail) from its element,
// and the search listens on the document.

export const SHORTCUT_OPENED_EVENT = 'orvanti:shortcut-opened';

/** Says from `element` that the shortcut with `key` (shortcutKey) was opened. */
export function announceShortcutOpened(element: EventTarget, key: string): void {
  element.dispatchEvent(new CustomEvent<string>(SHORTCUT_OPENED_EVENT, { bubbles: true, detail: key }));
}

/** Calls `listener` with the key of every shortcut opened under `root`; answers the function that stops it. */
export function onShortcutOpened(root: EventTarget, listener: (key: string) => void): () => void {
  const handle = (event: Event) => {
    const key = (event as CustomEvent<unknown>).detail;
    if (typeof key === 'string' && key !== '') listener(key);
  };
  root.addEventListener(SHORTCUT_OPENED_EVENT, handle);
  return () => root.removeEventListener(SHORTCUT_OPENED_EVENT, handle);
}
