// What Bootstrap's dialogs leave on the page outside the dashboard's own
// elements: the backdrop of an open dialog (a child of the body) and the
// body's scroll lock. A dashboard that closes with a dialog open takes them
// with it, so the screen that follows is never covered or blocked.

/** Removes every dialog backdrop and the body's scroll lock. */
export function releaseDialogOverlays(): void {
  for (const backdrop of document.querySelectorAll('body > .modal-backdrop')) backdrop.remove();
  document.body.classList.remove('modal-open');
  document.body.style.removeProperty('overflow');
  document.body.style.removeProperty('padding-right');
}
