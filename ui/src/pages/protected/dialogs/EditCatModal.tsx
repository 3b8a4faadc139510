// The category name dialog `editCatModal`: the pencil of a row fills it with
// the slot's current name and opens it; saving writes the new name of that
// one slot to the user document and closes it once the store has confirmed
// (a refused write keeps it open and says so). The board shows the name when
// the user-document subscription reports it.
//
// The dialog is opened for a slot and its stored name; the slot being
// edited is drawn as the save button's attribute "key". A refused save
// (empty name) gives the form the validated look, which stays until a save
// succeeds, also across closing. Enter in the name field saves, as the save
// button does; it never submits the page.
import { useLayoutEffect, useRef, useState, type FormEvent } from 'react';
import { logCloudError } from '../../../utils/cloudError';
import type { DashboardWrites, TextTable } from '../model';
import { DialogPort, useDialogTarget } from './dialogTarget';
import Modal, { ModalOpener, activate } from './Modal';
import { WriteRefused } from './shortcutForm';

export const EDIT_CAT_FORM_ID = 'formEditCategory';
export const EDIT_CAT_INPUT_ID = 'formCatEdit';
export const EDIT_CAT_SAVE_ID = 'submitCatEditModalForm';
export const EDIT_CAT_CLOSE_ID = 'formEditCatCloseBtn';
export const EDIT_CAT_OPENER_ID = 'editCatModalOpener';

export interface EditCatModalProps {
  texts: TextTable;
  renameCategory: DashboardWrites['renameCategory'];
}

/** What the category dialog is opened for: a slot id ("0" to "11") and its stored name. */
export interface CategoryTarget {
  slot: string;
  name: string;
}

/** Fills the category dialog for a slot and opens it (the pencil of a row). */
export const editCatDialog = new DialogPort<CategoryTarget>(EDIT_CAT_OPENER_ID);

/** The category dialog `editCatModal`. */
export default function EditCatModal({ texts, renameCategory }: EditCatModalProps) {
  const [validated, setValidated] = useState(false);
  const [refused, setRefused] = useState(false);
  // The input is left to the browser (React never sets its value), so a
  // redraw keeps what the user typed, and a value set from outside (an input
  // method, a test driver) counts as typed; an opening fills it.
  const input = useRef<HTMLInputElement>(null);
  const { target } = useDialogTarget(editCatDialog, (next) => {
    if (input.current) input.current.value = next.name;
    setRefused(false);
  });
  const save = useRef<HTMLButtonElement>(null);
  // "key" is React's own prop name, so the attribute is set on the element.
  useLayoutEffect(() => {
    if (target === null) save.current?.removeAttribute('key');
    else save.current?.setAttribute('key', target.slot);
  }, [target]);

  /**
   * Saves the name for the slot opened for: a merge write of that one key
   * of `categorias`, exactly as typed. The dialog closes once the store has
   * confirmed; a refused write is logged and keeps it open with the name
   * typed and a short message.
   */
  const editCat = () => {
    const name = input.current?.value ?? '';
    if (name === '') {
      setValidated(true);
      return;
    }
    if (target === null) return;
    setValidated(false);
    setRefused(false);
    renameCategory(target.slot, name).then(
      () => activate(EDIT_CAT_CLOSE_ID),
      (err: unknown) => {
        logCloudError(err);
        setRefused(true);
      },
    );
  };
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    editCat();
  };

  return (
    <>
      <ModalOpener id={EDIT_CAT_OPENER_ID} target="editCatModal" />
      <Modal
        id="editCatModal"
        title={texts.editCatName ?? ''}
        closeButtonId={EDIT_CAT_CLOSE_ID}
        footer={
          <>
            <button type="button" className="btn btn-secondary" data-bs-dismiss="modal">
              {texts.cancel ?? ''}
            </button>
            <button type="button" className="btn btn-primary" id={EDIT_CAT_SAVE_ID} ref={save} onClick={editCat}>
              {texts.editCat ?? ''}
            </button>
          </>
        }
      >
        <form
          id={EDIT_CAT_FORM_ID}
          className={validated ? 'needs-validation was-validated' : 'needs-validation'}
          noValidate
          onSubmit={onSubmit}
        >
          <div className="mb-3">
            <label htmlFor={EDIT_CAT_INPUT_ID} className="form-label">
              {texts.name ?? ''}
            </label>
            <input type="text" className="form-control" id={EDIT_CAT_INPUT_ID} required ref={input} />
            <div className="invalid-feedback">{texts.emptyInputField ?? ''}</div>
          </div>
          <WriteRefused id="formEditCategoryRefused" shown={refused} texts={texts} />
        </form>
      </Modal>
    </>
  );
}
