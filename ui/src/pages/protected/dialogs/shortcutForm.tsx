// Pieces shared by the shortcut dialogs (add, edit, delete): the dialog with
// its opener, centred panel and Cancel; the target of an edit or a deletion
// and its confirming button; the address block and the native chooser for a
// folder or file; and the Enter key of a dialog's text fields.
import type { KeyboardEvent, ReactNode } from 'react';
import 'bootstrap-icons/font/bootstrap-icons.css';
import { showOpenDialog } from '../../../host';
import { logCloudError } from '../../../utils/cloudError';
import type { ShortcutTarget, TextTable } from '../model';
import { useDialogTarget, type DialogPort } from './dialogTarget';
import Modal, { activate, ModalOpener } from './Modal';

export type ChooserKind = 'folder' | 'file';

/**
 * Whether a failed change or deletion means that the shortcut is not there
 * to change: "not-found", or "permission-denied", which is what the access
 * rules answer for a shortcut that no longer exists (they read its stored
 * owner). The board no longer shows it by then.
 */
export function isGone(err: unknown): boolean {
  const code = (err as { code?: unknown } | null)?.code;
  return code === 'not-found' || code === 'permission-denied';
}

/** The shortcut an edit or a deletion acts on, as its confirming button carries it. */
export type Target = Pick<ShortcutTarget, 'id' | 'kind'>;

/**
 * An edit or delete dialog's target (null while none is set), opened
 * through `port` with `onOpen` run first for the rest of the dialog's
 * fields, and `confirm`, which runs the write on the target and, once the
 * store has confirmed it or has said that the shortcut is not there (it is
 * gone from the board by then), clears the target and closes the dialog
 * through `closeButton`. Any other failure: one console line, and the
 * dialog stays open. A confirmation that arrives after the dialog was
 * opened again for another shortcut changes nothing.
 */
export function useTarget<T extends Target>(port: DialogPort<T>, closeButton: string, onOpen?: (target: T) => void) {
  const { target, setTarget, openings } = useDialogTarget(port, onOpen);

  const confirm = (write: (target: Target) => Promise<void>) => {
    if (target === null) return;
    const { id, kind } = target;
    const opening = openings.current;
    const settle = () => {
      if (opening !== openings.current) return;
      setTarget(null);
      activate(closeButton);
    };
    write({ id, kind }).then(settle, (err: unknown) => {
      logCloudError(err);
      if (isGone(err)) settle();
    });
  };
  return { target, confirm };
}

/** The button that confirms an edit or a deletion, carrying its target in `data-id` and `data-type`. */
export function TargetButton(props: {
  id: string;
  className: string;
  target: Target | null;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={props.className}
      id={props.id}
      data-id={props.target?.id ?? ''}
      data-type={props.target?.kind ?? ''}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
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
    logCloudError(err);
    return null;
  }
}

/** Runs the chooser and hands its answer (a path, or '' when cancelled) to `put`; nothing when it failed. */
export function chooseInto(kind: ChooserKind, put: (path: string) => void): void {
  void chooseShortcutPath(kind).then((path) => {
    if (path !== null) put(path);
  });
}

/**
 * One of the shortcut dialogs: the hidden opener `opener` beside the
 * dialog, the centred panel (with `noBody`, no body at all), and a
 * footer of Cancel, which closes it through Bootstrap's data attribute,
 * then `action`, the dialog's own button.
 */
export function ShortcutDialog(props: {
  id: string;
  opener: string;
  title: ReactNode;
  closeButtonId: string;
  texts: TextTable;
  noBody?: boolean;
  action: ReactNode;
  children?: ReactNode;
}) {
  return (
    <>
      <ModalOpener id={props.opener} target={props.id} />
      <Modal
        id={props.id}
        title={props.title}
        closeButtonId={props.closeButtonId}
        centered
        footer={
          <>
            <button type="button" className="btn btn-secondary" data-bs-dismiss="modal">
              {props.texts.cancel}
            </button>
            {props.action}
          </>
        }
      >
        {props.noBody ? undefined : props.children}
      </Modal>
    </>
  );
}

/**
 * A dialog's address block (class `mb-3`): the caption, then the text input,
 * after the chooser button in an input group for a folder or file, and
 * `feedback` after the input.
 */
export function AddressBlock(props: {
  caption: ReactNode;
  inputId: string;
  input: ReactNode;
  chooser?: { kind: ChooserKind; onChoose: () => void };
  feedback?: ReactNode;
  blockId?: string;
  hidden?: boolean;
}) {
  const { chooser, feedback } = props;
  return (
    <div className="mb-3" id={props.blockId} hidden={props.hidden}>
      <label htmlFor={props.inputId} className="form-label">
        {props.caption}
      </label>
      {chooser === undefined ? (
        <>
          {props.input}
          {feedback}
        </>
      ) : (
        <div className={feedback === undefined ? 'input-group' : 'input-group has-validation'}>
          <ChooserButton kind={chooser.kind} onChoose={chooser.onChoose} />
          {props.input}
          {feedback}
        </div>
      )}
    </div>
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
