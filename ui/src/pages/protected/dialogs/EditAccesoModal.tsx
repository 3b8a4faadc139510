// The edit dialog `editAccesoModal`: the label and address of one shortcut.
// The context menu's Edit entry fills it and opens it; the save button
// carries the target (`data-id`, `data-type`) and writes `edit_date`, `label`
// and `url` as an update of the existing document, so that a shortcut deleted
// meanwhile on another machine is never brought back as a stray document.
// The dialog closes, and its target is cleared, when the store has confirmed
// the change, or when the store says the shortcut is not there to change
// (it is already gone from the board); any other failure keeps it open.
import { useLayoutEffect, useState } from 'react';
import { flushSync } from 'react-dom';
import { doc, Timestamp, updateDoc } from '../../../cloud/facade';
import { textOf, type DashboardHandle, type KindName, type ShortcutTarget, type TextTable } from '../model';
import Modal, { activate, ModalOpener } from './Modal';
import {
  CancelButton,
  ChooserButton,
  chooseInto,
  enterRuns,
  finishWhenConfirmed,
  stayOnPage,
  useCenteredDialog,
  useOpenings,
  type ChooserKind,
} from './shortcutForm';

export interface EditAccesoModalProps {
  texts: TextTable;
  dashboard: DashboardHandle;
}

const DIALOG = 'editAccesoModal';
const CLOSE = 'editAccessCloseBtn';

type Urls = Record<KindName, string>;

/** The change an edit writes: the three fields it renews; the others stay. */
export function shortcutChange(label: string, url: string, nowMs: number) {
  return { edit_date: Timestamp.fromMillis(nowMs), label, url };
}

let fillDialog: ((target: ShortcutTarget) => void) | null = null;

/** The Edit entry of a shortcut's menu: fills the edit dialog for `target` and opens it. */
export function handleEditAcceso(target: ShortcutTarget, _dashboard: DashboardHandle): void {
  const fill = fillDialog;
  if (fill) flushSync(() => fill(target));
  activate('editAccesoModalBtn');
}

/** The edit dialog `editAccesoModal`. */
export default function EditAccesoModal({ texts, dashboard }: EditAccesoModalProps) {
  const [id, setId] = useState('');
  const [kind, setKind] = useState<KindName | ''>('');
  const [label, setLabel] = useState('');
  const [urls, setUrls] = useState<Urls>({ links: '', folders: '', archivos: '' });
  const openings = useOpenings();
  useCenteredDialog(DIALOG);

  useLayoutEffect(() => {
    const mine = (target: ShortcutTarget) => {
      openings.opened();
      setLabel(textOf(target.label));
      setUrls((old) => ({ ...old, [target.kind]: textOf(target.url) }));
      setId(target.id);
      setKind(target.kind);
    };
    fillDialog = mine;
    return () => {
      if (fillDialog === mine) fillDialog = null;
    };
  }, [openings]);

  const setUrl = (of: KindName, value: string) => setUrls((old) => ({ ...old, [of]: value }));
  const getFolderUrl = () => chooseInto('folder', (path) => setUrl('folders', path));
  const getFileUrl = () => chooseInto('file', (path) => setUrl('archivos', path));

  const editAccess = () => {
    const db = dashboard.theDB;
    if (id === '' || kind === '' || db === null) return;
    finishWhenConfirmed(
      () => updateDoc(doc(db, kind, id), shortcutChange(label, urls[kind], Date.now())),
      openings.unchanged(),
      () => {
        setId('');
        setKind('');
        activate(CLOSE);
      },
    );
  };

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
    return (
      <div className="mb-3" id={blockId} hidden={kind !== of}>
        <label htmlFor={inputId} className="form-label">
          {t.urlLabel}
        </label>
        {chooser === undefined ? (
          input
        ) : (
          <div className="input-group">
            <ChooserButton kind={chooser} onChoose={chooser === 'folder' ? getFolderUrl : getFileUrl} />
            {input}
          </div>
        )}
      </div>
    );
  };

  return (
    <>
      <ModalOpener id="editAccesoModalBtn" target={DIALOG} />
      <Modal
        id={DIALOG}
        title={t.addAccesoTitle}
        closeButtonId={CLOSE}
        footer={
          <>
            <CancelButton texts={t} />
            <button
              type="button"
              className="btn btn-primary"
              id="formAccesoEditBtn"
              data-id={id}
              data-type={kind}
              onClick={editAccess}
            >
              {t.editAccess}
            </button>
          </>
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
      </Modal>
    </>
  );
}
