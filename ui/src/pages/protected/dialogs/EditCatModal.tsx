// The category name dialog `editCatModal`: the pencil of a row fills it with
// the slot's current name and opens it; saving writes the new name of that
// one slot to the user document and closes it. The board shows the name when
// the user-document subscription reports it.
//
// The input is left to the browser (React never sets its value), so a redraw
// keeps what the user typed; opening fills it. The slot being edited is the
// save button's attribute "key". A refused save (empty name) gives the form
// the validated look, which stays until a save succeeds, also across closing.
// Enter in the name field saves, as the save button does; it never submits
// the page.
import { useState, type FormEvent } from 'react';
import { doc, setDoc } from '../../../cloud/facade';
import { textOf, type DashboardHandle, type NotArrived, type TextTable, type UserDocument } from '../model';
import Modal, { ModalOpener, activate } from './Modal';

export const EDIT_CAT_FORM_ID = 'formEditCategory';
export const EDIT_CAT_INPUT_ID = 'formCatEdit';
export const EDIT_CAT_SAVE_ID = 'submitCatEditModalForm';
export const EDIT_CAT_CLOSE_ID = 'formEditCatCloseBtn';
export const EDIT_CAT_OPENER_ID = 'editCatModalOpener';

type CloudError = { code?: unknown; message?: unknown };

export interface EditCatModalProps {
  texts: TextTable;
  user: UserDocument | NotArrived;
  dashboard: DashboardHandle;
}

/** The pencil of a category: fills the category dialog for slot `id` and opens it. */
export function changeCatToEdit(id: number, user: UserDocument | NotArrived, _dashboard: DashboardHandle): void {
  const input = document.getElementById(EDIT_CAT_INPUT_ID);
  const save = document.getElementById(EDIT_CAT_SAVE_ID);
  if (!(input instanceof HTMLInputElement) || save === null) return;
  const names = user === '' ? undefined : user.categorias;
  input.value = textOf(names?.[String(id)]);
  save.setAttribute('key', String(id));
  activate(EDIT_CAT_OPENER_ID);
}

/** What a save did: refused an empty name, wrote the name, or found nothing to write to. */
export type EditCatOutcome = 'refused' | 'written' | 'nothing';

/**
 * Saves the name in the dialog for the remembered slot: a merge write of
 * `categorias` holding that one key, so names changed meanwhile on another
 * machine stay. The name is stored exactly as typed. The write is not waited
 * for; a failure is logged.
 */
export function editCat(dashboard: DashboardHandle): EditCatOutcome {
  const input = document.getElementById(EDIT_CAT_INPUT_ID);
  const save = document.getElementById(EDIT_CAT_SAVE_ID);
  if (!(input instanceof HTMLInputElement) || save === null) return 'nothing';
  const name = input.value;
  if (name === '') return 'refused';
  const key = save.getAttribute('key');
  const db = dashboard.theDB;
  const uid = dashboard.theCurrentUser;
  if (key === null || db === null || uid === '') return 'nothing';
  try {
    setDoc(doc(db, 'users', uid), { categorias: { [key]: name } }, { merge: true }).catch((err: CloudError) =>
      console.log('Error', err?.code, err?.message),
    );
  } catch (err) {
    console.log('Error', (err as CloudError)?.code, (err as CloudError)?.message);
  }
  return 'written';
}

/** The category dialog `editCatModal`. */
export default function EditCatModal({ texts, dashboard }: EditCatModalProps) {
  const [validated, setValidated] = useState(false);

  const runSave = () => {
    const outcome = editCat(dashboard);
    if (outcome === 'refused') {
      setValidated(true);
    } else if (outcome === 'written') {
      setValidated(false);
      activate(EDIT_CAT_CLOSE_ID);
    }
  };
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    runSave();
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
            <button type="button" className="btn btn-primary" id={EDIT_CAT_SAVE_ID} onClick={runSave}>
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
            <input type="text" className="form-control" id={EDIT_CAT_INPUT_ID} required />
            <div className="invalid-feedback">{texts.emptyInputField ?? ''}</div>
          </div>
        </form>
      </Modal>
    </>
  );
}
