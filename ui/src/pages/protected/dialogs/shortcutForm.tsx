// Pieces shared by the shortcut dialogs (add, edit, delete): the native
// chooser for a folder or file address and its button, Cancel, the Enter key of a
// dialog's text fields, the centred panel, and the console line of a failed
// cloud call.
import { useLayoutEffect, useMemo, useRef, type KeyboardEvent } from 'react';
import 'bootstrap-icons/font/bootstrap-icons.css';
import { showOpenDialog } from '../../../host';
import type { TextTable } from '../model';

export type ChooserKind = 'folder' | 'file';

type CloudError = { code?: unknown; message?: unknown };

/** The one console line of a failed cloud or host call: its code and message, nothing else. */
export function logError(err: unknown): void {
  const e = (err ?? {}) as CloudError;
  console.log('Error', e.code, e.message);
}

/**
 * Whether a failed change or deletion means that the shortcut is not there
 * to change: "not-found", or "permission-denied", which is what the access
 * rules answer for a shortcut that no longer exists (they read its stored
 * owner). The board no longer shows it by then.
 */
export function isGone(err: unknown): boolean {
  const code = (err as CloudError | null)?.code;
  return code === 'not-found' || code === 'permission-denied';
}

/**
 * Counts a dialog's openings, so that a write confirmed after the dialog was
 * opened again for another shortcut neither clears nor closes that one.
 */
export function useOpenings() {
  const count = useRef(0);
  return useMemo(
    () => ({
      opened: () => {
        count.current++;
      },
      /** A test of whether the dialog has not been opened again since now. */
      unchanged: () => {
        const now = count.current;
        return () => now === count.current;
      },
    }),
    [],
  );
}

/**
 * Runs a change of a dialog's target and then `finish` (clear the target,
 * close the dialog) once the store has confirmed it, or has said that the
 * shortcut is not there to change, unless the dialog was opened again
 * meanwhile. Any other failure: one console line, and the dialog stays open.
 */
export function finishWhenConfirmed(write: () => Promise<void>, unchanged: () => boolean, finish: () => void): void {
  const settle = () => {
    if (unchanged()) finish();
  };
  try {
    write().then(settle, (err: unknown) => {
      logError(err);
      if (isGone(err)) settle();
    });
  } catch (err) {
    logError(err);
  }
}

/**
 * Lets the user choose a folder or a file with the native chooser. Resolves
 * with the path chosen, with '' when the chooser was cancelled (the field it
 * fills is then emptied), or with null when the chooser could not be shown
 * (logged; the field stays as it was).
 */
export async function chooseShortcutPath(kind: ChooserKind): Promise<string | null> {
  try {
    const answer = await showOpenDialog(kind === 'folder' ? { directory: true } : undefined);
    return answer ?? '';
  } catch (err) {
    logError(err);
    return null;
  }
}

/** Runs the chooser and hands its answer (a path, or '' when cancelled) to `put`; nothing when it failed. */
export function chooseInto(kind: ChooserKind, put: (path: string) => void): void {
  void chooseShortcutPath(kind).then((path) => {
    if (path !== null) put(path);
  });
}

/** A dialog's Cancel: closes it through Bootstrap's data attribute. */
export function CancelButton({ texts }: { texts: TextTable }) {
  return (
    <button type="button" className="btn btn-secondary" data-bs-dismiss="modal">
      {texts.cancel}
    </button>
  );
}

/** The chooser button at the start of an address field's input group. */
export function ChooserButton({ kind, onChoose }: { kind: ChooserKind; onChoose: () => void }) {
  return (
    <button type="button" className="btn btn-secondary" onClick={onChoose}>
      <i className={kind === 'folder' ? 'bi bi-folder' : 'bi bi-file'} />
    </button>
  );
}

/**
 * The Enter key in a dialog's text field runs the dialog's main action, as
 * its confirming button would; the page is never submitted or reloaded.
 * Enter on the kind list, a button or while an input method composes is left
 * alone.
 */
export function enterRuns(action: () => void) {
  return (event: KeyboardEvent<HTMLFormElement>) => {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
    if (!(event.target instanceof HTMLInputElement)) return;
    event.preventDefault();
    action();
  };
}

/** A form's submit event never leaves the page. */
export function stayOnPage(event: { preventDefault(): void }): void {
  event.preventDefault();
}

/**
 * Centres the panel of the dialog `id` vertically (Bootstrap's
 * "modal-dialog-centered"), and with `noBody` hides its empty body, which
 * the shared modal wrapper does not offer. Both are set on the drawn
 * elements once; redrawing keeps them, since the wrapper's own attributes
 * never change.
 */
export function useCenteredDialog(id: string, { noBody = false } = {}): void {
  useLayoutEffect(() => {
    const dialog = document.getElementById(id);
    dialog?.querySelector('.modal-dialog')?.classList.add('modal-dialog-centered');
    // A dialog of a title and buttons only: the wrapper's empty body would draw a blank band.
    const body = dialog?.querySelector<HTMLElement>('.modal-body');
    if (noBody && body) body.hidden = true;
  }, [id, noBody]);
}
