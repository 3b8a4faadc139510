// The add dialog `addAccesoModal`: a new shortcut of a chosen kind under the
// row whose "+" was pressed last. A valid create writes the whole document
// with a generated id and, once the store has confirmed it, resets the dialog
// and closes it; a refused write keeps the dialog open with what was typed
// and a short message. An invalid create (an empty field, a relative path)
// writes nothing and shows the validated look. A website without a scheme is
// stored with "https://". Closing the dialog any other way keeps everything
// as it was; a change of kind empties the address.
import { useRef, useState } from 'react';
import { logCloudError } from '../../../utils/cloudError';
import type { AccesoKind, DashboardWrites, KindName, TextTable } from '../model';
import { DialogPort, useDialogTarget } from './dialogTarget';
import { activate } from './Modal';
import { shortcutAddress } from './address';
import {
  AddressBlock,
  AddressFeedback,
  AddressInput,
  chooseInto,
  enterRuns,
  stayOnPage,
  ShortcutDialog,
  WriteRefused,
} from './shortcutForm';

export interface AddAccesoModalProps {
  texts: TextTable;
  theTypeOfAcceso: AccesoKind;
  /** The kind list's choice, kept in the dashboard's state. */
  setTypeOfAcceso: (kind: AccesoKind) => void;
  createShortcut: DashboardWrites['createShortcut'];
}

/** What the add dialog is opened for: the slot of the row whose "+" was pressed. */
export interface AddTarget {
  slot: number;
}

const DIALOG = 'addAccesoModal';
const OPENER = 'addAccesoModalBtn';
const CLOSE = 'formAddAccessCloseBtn';

/** The collection of each kind of the kind list. */
export const COLLECTION_OF: Record<Exclude<AccesoKind, ''>, KindName> = {
  link: 'links',
  folder: 'folders',
  file: 'archivos',
};

/** Opens the add dialog for a row's slot (the "+" of the row). */
export const addAccesoDialog = new DialogPort<AddTarget>(OPENER);

/** The add dialog `addAccesoModal`. */
export default function AddAccesoModal({
  texts,
  theTypeOfAcceso,
  setTypeOfAcceso,
  createShortcut,
}: AddAccesoModalProps) {
  const { target } = useDialogTarget(addAccesoDialog);
  const [label, setLabel] = useState('');
  const [url, setUrl] = useState('');
  const [validated, setValidated] = useState(false);
  const [refused, setRefused] = useState(false);
  /** A create under way: further presses wait for it, so one press makes one shortcut. */
  const creating = useRef(false);
  const address = theTypeOfAcceso === '' ? null : shortcutAddress(COLLECTION_OF[theTypeOfAcceso], url);

  /** The folder chooser; its answer replaces the address. */
  const getFolderUrl = () => chooseInto('folder', setUrl);
  /** The file chooser (one file, any type). */
  const getFileUrl = () => chooseInto('file', setUrl);

  /** A change of kind empties the address: a path is no website, and the other way round. */
  const chooseKind = (kind: AccesoKind) => {
    setTypeOfAcceso(kind);
    setUrl('');
  };

  /**
   * Validates, then writes the new shortcut and waits for the store: once
   * it has confirmed, the dialog is reset and closes; a refused write keeps
   * the dialog open with what was typed and says so.
   */
  const createAccess = () => {
    setValidated(true);
    // A field counts as filled with one character, blanks included.
    if (theTypeOfAcceso === '' || label === '' || address === null || address.problem !== undefined) return;
    if (target === null || creating.current) return;
    creating.current = true;
    setRefused(false);
    createShortcut(COLLECTION_OF[theTypeOfAcceso], target.slot, label, address.url).then(
      () => {
        creating.current = false;
        setTypeOfAcceso('');
        setLabel('');
        setUrl('');
        setValidated(false);
        activate(CLOSE);
      },
      (err: unknown) => {
        creating.current = false;
        logCloudError(err);
        setRefused(true);
      },
    );
  };

  const t = texts;
  const required = <div className="invalid-feedback">{t.emptyInputField}</div>;
  const addressInput = (placeholder: string | undefined) => (
    <AddressInput
      id="formControlUrl"
      placeholder={placeholder}
      required
      value={url}
      onChange={setUrl}
      problem={address?.problem}
      texts={t}
    />
  );

  /** The address field for the kind `acceso`: nothing while no kind is chosen. */
  const renderForm = (acceso: AccesoKind) => {
    if (acceso === '') return null;
    const placeholder = { link: t.linkLabel, folder: t.folderLabel, file: t.fileLabel }[acceso];
    const chooser =
      acceso === 'link' ? undefined : { kind: acceso, onChoose: acceso === 'folder' ? getFolderUrl : getFileUrl };
    return (
      <AddressBlock
        caption={t.urlLabel}
        inputId="formControlUrl"
        input={addressInput(placeholder)}
        chooser={chooser}
        feedback={<AddressFeedback problem={address?.problem} texts={t} />}
      />
    );
  };

  return (
    <ShortcutDialog
      id={DIALOG}
      opener={OPENER}
      title={t.addAccesoTitle}
      closeButtonId={CLOSE}
      texts={t}
      action={
        <button type="button" className="btn btn-primary" id="submitModalForm" onClick={createAccess}>
          {t.createAccess}
        </button>
      }
    >
      <form
        id="formCreateAccess"
        className={validated ? 'needs-validation was-validated' : 'needs-validation'}
        noValidate
        onSubmit={stayOnPage}
        onKeyDown={enterRuns(createAccess)}
      >
        <div className="mb-3">
          <select
            className="form-select"
            id="formControlType"
            required
            value={theTypeOfAcceso}
            onChange={(e) => chooseKind(e.target.value as AccesoKind)}
          >
            <option value="">{t.selectTypeOfAccess}</option>
            <option value="link">{t.website}</option>
            <option value="folder">{t.folder}</option>
            <option value="file">{t.file}</option>
          </select>
          {required}
        </div>
        <div className="mb-3">
          <label htmlFor="formControlLabel" className="form-label">
            {t.label}
          </label>
          <input
            type="text"
            className="form-control"
            id="formControlLabel"
            placeholder={t.label}
            required
            value={label}
            onChange={(e) => setLabel(e.target.value)}
          />
          {required}
        </div>
        {renderForm(theTypeOfAcceso)}
        <WriteRefused id="formCreateAccessRefused" shown={refused} texts={t} />
      </form>
    </ShortcutDialog>
  );
}
