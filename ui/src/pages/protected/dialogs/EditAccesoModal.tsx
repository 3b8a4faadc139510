// The edit dialog `editAccesoModal`: the label and address of one shortcut.
// The context menu's Edit entry fills it and opens it; the save button
// carries the target (`data-id`, `data-type`) and writes `edit_date`, `label`
// and `url` as an update of the existing document, so that a shortcut deleted
// meanwhile on another machine is never brought back as a stray document.
// The dialog closes, and its target is cleared, when the store has confirmed
// the change, or when the shortcut is gone from the board; any other failure
// keeps it open with what was typed and a short message. An empty address or
// a relative path is refused with the validated look; a website without a
// scheme is stored with "https://".
import { useState } from 'react';
import { textOf, type DashboardWrites, type KindName, type ShortcutTarget, type TextTable } from '../model';
import { shortcutAddress } from './address';
import { DialogPort } from './dialogTarget';
import {
  AddressBlock,
  AddressFeedback,
  AddressInput,
  WriteRefused,
  type Target,
  chooseInto,
  enterRuns,
  stayOnPage,
  TargetButton,
  ShortcutDialog,
  useTarget,
  type ChooserKind,
} from './shortcutForm';

export interface EditAccesoModalProps {
  texts: TextTable;
  changeShortcut: DashboardWrites['changeShortcut'];
  /** Whether the live lists still hold a shortcut. */
  isOnBoard: (target: Target) => boolean;
}

const DIALOG = 'editAccesoModal';
const CLOSE = 'editAccessCloseBtn';

type Urls = Record<KindName, string>;

const OPENER = 'editAccesoModalBtn';

/** Fills the edit dialog for a shortcut and opens it (the Edit entry of its menu). */
export const editAccesoDialog = new DialogPort<ShortcutTarget>(OPENER);

/** The edit dialog `editAccesoModal`. */
export default function EditAccesoModal({ texts, changeShortcut, isOnBoard }: EditAccesoModalProps) {
  const [label, setLabel] = useState('');
  const [urls, setUrls] = useState<Urls>({ links: '', folders: '', archivos: '' });
  const [validated, setValidated] = useState(false);
  const { target, confirm, refused } = useTarget(editAccesoDialog, CLOSE, {
    onOpen: (next) => {
      setLabel(textOf(next.label));
      setUrls((old) => ({ ...old, [next.kind]: textOf(next.url) }));
      setValidated(false);
    },
    isOnBoard,
  });
  const kind = target?.kind;
  const address = kind === undefined ? null : shortcutAddress(kind, urls[kind]);

  const setUrl = (of: KindName, value: string) => setUrls((old) => ({ ...old, [of]: value }));
  const getFolderUrl = () => chooseInto('folder', (path) => setUrl('folders', path));
  const getFileUrl = () => chooseInto('file', (path) => setUrl('archivos', path));

  const editAccess = () => {
    if (address === null) return;
    if (address.problem !== undefined) {
      setValidated(true);
      return;
    }
    confirm((shortcut) => changeShortcut(shortcut, label, address.url));
  };

  const t = texts;
  const block = (
    of: KindName,
    blockId: string,
    inputId: string,
    placeholder: string | undefined,
    chooser?: ChooserKind,
  ) => {
    const shown = kind === of;
    const input = (
      <AddressInput
        id={inputId}
        placeholder={placeholder}
        value={urls[of]}
        onChange={(value) => setUrl(of, value)}
        required={shown}
        problem={shown ? address?.problem : undefined}
        texts={t}
      />
    );
    const choose = chooser === 'folder' ? getFolderUrl : getFileUrl;
    return (
      <AddressBlock
        caption={t.urlLabel}
        inputId={inputId}
        input={input}
        chooser={chooser === undefined ? undefined : { kind: chooser, onChoose: choose }}
        feedback={<AddressFeedback problem={shown ? address?.problem : undefined} texts={t} />}
        blockId={blockId}
        hidden={!shown}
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
        <TargetButton id="formAccesoEditBtn" className="btn btn-primary" target={target} onClick={editAccess}>
          {t.editAccess}
        </TargetButton>
      }
    >
      <div id="bodyEditAccesoModal">
        <form
          className={validated ? 'was-validated' : undefined}
          noValidate
          onSubmit={stayOnPage}
          onKeyDown={enterRuns(editAccess)}
        >
          <div className="mb-3">
            <label htmlFor="formAccesoEditLabel" className="form-label">
              {t.name}
            </label>
            <input
              type="text"
              className="form-control"
              id="formAccesoEditLabel"
              placeholder={t.label}
              value={label}
              onChange={(e) => setLabel(e.target.value)}
            />
          </div>
          {block('links', 'formEditAccesoLink', 'formAccesoEditUrlLink', t.linkLabel)}
          {block('folders', 'formEditAccesoFolder', 'formAccesoEditUrlFolder', t.folderLabel, 'folder')}
          {block('archivos', 'formEditAccesoFile', 'formAccesoEditUrlFile', t.fileLabel, 'file')}
          <WriteRefused id="formAccesoEditRefused" shown={refused} texts={t} />
        </form>
      </div>
    </ShortcutDialog>
  );
}
