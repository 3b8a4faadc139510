// The edit dialog `editAccesoModal`: the label and address of one shortcut.
// The context menu's Edit entry fills it and opens it; the save button
// carries the target (`data-id`, `data-type`) and writes `edit_date`, `label`
// and `url` as an update of the existing document, so that a shortcut deleted
// meanwhile on another machine is never brought back as a stray document.
// The dialog closes, and its target is cleared, when the store has confirmed
// the change, or when the store says the shortcut is not there to change
// (it is already gone from the board); any other failure keeps it open.
import { useState } from 'react';
import { textOf, type DashboardWrites, type KindName, type ShortcutTarget, type TextTable } from '../model';
import { DialogPort } from './dialogTarget';
import {
  AddressBlock,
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
}

const DIALOG = 'editAccesoModal';
const CLOSE = 'editAccessCloseBtn';

type Urls = Record<KindName, string>;

const OPENER = 'editAccesoModalBtn';

/** Fills the edit dialog for a shortcut and opens it (the Edit entry of its menu). */
export const editAccesoDialog = new DialogPort<ShortcutTarget>(OPENER);

/** The edit dialog `editAccesoModal`. */
export default function EditAccesoModal({ texts, changeShortcut }: EditAccesoModalProps) {
  const [label, setLabel] = useState('');
  const [urls, setUrls] = useState<Urls>({ links: '', folders: '', archivos: '' });
  const { target, confirm } = useTarget(editAccesoDialog, CLOSE, (next) => {
    setLabel(textOf(next.label));
    setUrls((old) => ({ ...old, [next.kind]: textOf(next.url) }));
  });
  const kind = target?.kind;

  const setUrl = (of: KindName, value: string) => setUrls((old) => ({ ...old, [of]: value }));
  const getFolderUrl = () => chooseInto('folder', (path) => setUrl('folders', path));
  const getFileUrl = () => chooseInto('file', (path) => setUrl('archivos', path));

  const editAccess = () => confirm((shortcut) => changeShortcut(shortcut, label, urls[shortcut.kind]));

  const t = texts;
  const block = (
    of: KindName,
    blockId: string,
    inputId: string,
    placeholder: string | undefined,
    chooser?: ChooserKind,
  ) => {
    const input = (
      <input
        type="text"
        className="form-control"
        id={inputId}
        placeholder={placeholder}
        value={urls[of]}
        onChange={(e) => setUrl(of, e.target.value)}
      />
    );
    const choose = chooser === 'folder' ? getFolderUrl : getFileUrl;
    return (
      <AddressBlock
        caption={t.urlLabel}
        inputId={inputId}
        input={input}
        chooser={chooser === undefined ? undefined : { kind: chooser, onChoose: choose }}
        blockId={blockId}
        hidden={kind !== of}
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
        <form onSubmit={stayOnPage} onKeyDown={enterRuns(editAccess)}>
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
        </form>
      </div>
    </ShortcutDialog>
  );
}
