// Pieces shared by the shortcut dialogs (add, edit, delete): the dialog with
// its opener, centred panel and Cancel; the target of an edit or a deletion
// and its confirming button; the address block and the native chooser for a
// folder or file; and the Enter key of a dialog's text fields.
import { useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import 'bootstrap-icons/font/bootstrap-icons.css';
import { showOpenDialog } from '../../../host';
import { logCloudError } from '../../../utils/cloudError';
import type { ShortcutTarget, TextTable } from '../model';
import { useDialogTarget, type DialogPort } from './dialogTarget';
import Modal, { activate, ModalOpener } from './Modal';

export type ChooserKind = 'folder' | 'file';

/**
 * Whether a failed change or deletion means that the shortcut is gone:
 * "not-found", or "permission-denied" while the live list no longer holds
 * it (the access rules answer that for a shortcut that no longer exists, as
 * they read its stored owner). A refusal of a shortcut still on the board is
 * a refusal, not a disappearance.
 */
export function isGone(err: unknown, stillOnBoard: boolean): boolean {
  const code = (err as { code?: unknown } | null)?.code;
  return code === 'not-found' || (code === 'permission-denied' && !stillOnBoard);
}

/** The shortcut an edit or a deletion acts on, as its confirming button carries it. */
export type Target = Pick<ShortcutTarget, 'id' | 'kind'>;

/**
 * An edit or delete dialog's target (null while none is set), opened
 * through `port` with `onOpen` run first for the rest of the dialog's
 * fields, and `confirm`, which runs the write on the target and, once the
 * store has confirmed it or the shortcut is gone (see `isGone`), clears the
 * target and closes the dialog through `closeButton`. Any other failure:
 * one console line, `refused` set (the dialog says so), and the dialog
 * stays open with what was typed. An outcome that arrives after the dialog
 * was opened again for another shortcut changes nothing.
 */
export function useTarget<T extends Target>(
  port: DialogPort<T>,
  closeButton: string,
  options: { onOpen?: (target: T) => void; isOnBoard: (target: Target) => boolean },
) {
  const [refused, setRefused] = useState(false);
  const { target, setTarget, openings } = useDialogTarget(port, (next) => {
    setRefused(false);
    options.onOpen?.(next);
  });

  const confirm = (write: (target: Target) => Promise<void>) => {
    if (target === null) return;
    const { id, kind } = target;
    const opening = openings.current;
    const settle = () => {
      if (opening !== openings.current) return;
      setTarget(null);
      activate(closeButton);
    };
    setRefused(false);
    write({ id, kind }).then(settle, (err: unknown) => {
      logCloudError(err);
      if (isGone(err, options.isOnBoard({ id, kind }))) settle();
      else if (opening === openings.current) setRefused(true);
    });
  };
  return { target, confirm, refused };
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

/**
 * An address text input. With `problem` "relative" it is invalid for the
 * browser too (a custom validity), so the validated look marks it red even
 * though it is filled.
 */
export function AddressInput(props: {
  id: string;
  placeholder: string | undefined;
  value: string;
  onChange: (value: string) => void;
  required: boolean;
  problem: 'empty' | 'relative' | undefined;
  texts: TextTable;
}) {
  const input = useRef<HTMLInputElement>(null);
  const message = props.problem === 'relative' ? (props.texts.relativePath ?? '') : '';
  useLayoutEffect(() => input.current?.setCustomValidity(message), [message]);
  return (
    <input
      ref={input}
      type="text"
      className="form-control"
      id={props.id}
      placeholder={props.placeholder}
      required={props.required}
      value={props.value}
      onChange={(e) => props.onChange(e.target.value)}
    />
  );
}

/** The message under an address field in the validated look: empty, or not a full path. */
export function AddressFeedback({ problem, texts }: { problem: 'empty' | 'relative' | undefined; texts: TextTable }) {
  return <div className="invalid-feedback">{problem === 'relative' ? texts.relativePath : texts.emptyInputField}</div>;
}

/** The short message of a refused write, inside the dialog that made it. */
export function WriteRefused({ id, shown, texts }: { id: string; shown: boolean; texts: TextTable }) {
  if (!shown) return null;
  return (
    <div className="alert alert-danger py-2 mb-0 mt-2" role="alert" id={id}>
      {texts.writeRefused}
    </div>
  );
}
