// The delete confirmation `delConfirmModal`. The context menu's Delete entry
// names the target on the delete button (`data-id`, `data-type`) and opens
// it; the delete button deletes that document. The dialog closes, and its
// target is cleared, when the store has confirmed the deletion, or when the
// store says the shortcut is not there to delete (already deleted
// elsewhere); any other failure keeps it open. Cancelling keeps the target
// until the next Delete entry names another.
import { useLayoutEffect, useState } from 'react';
import { flushSync } from 'react-dom';
import { deleteDoc, doc } from '../../../cloud/facade';
import type { DashboardHandle, KindName, ShortcutTarget, TextTable } from '../model';
import Modal, { activate, ModalOpener } from './Modal';
import { CancelButton, finishWhenConfirmed, useCenteredDialog, useOpenings } from './shortcutForm';

export interface DelConfirmModalProps {
  texts: TextTable;
  dashboard: DashboardHandle;
}

const DIALOG = 'delConfirmModal';
const CLOSE = 'delConfirmCloseBtn';

type Target = Pick<ShortcutTarget, 'id' | 'kind'>;

let nameTarget: ((target: Target) => void) | null = null;

/** The Delete entry of a shortcut's menu: names `target` in the confirmation and opens it. */
export function handleDeleteAcceso(target: Target, _dashboard: DashboardHandle): void {
  const name = nameTarget;
  if (name) flushSync(() => name(target));
  activate('delConfirmModalBtn');
}

/** The delete confirmation `delConfirmModal`. */
export default function DelConfirmModal({ texts, dashboard }: DelConfirmModalProps) {
  const [id, setId] = useState('');
  const [kind, setKind] = useState<KindName | ''>('');
  const openings = useOpenings();
  useCenteredDialog(DIALOG, { noBody: true });

  useLayoutEffect(() => {
    const mine = (target: Target) => {
      openings.opened();
      setId(target.id);
      setKind(target.kind);
    };
    nameTarget = mine;
    return () => {
      if (nameTarget === mine) nameTarget = null;
    };
  }, [openings]);

  const deleteAcceso = () => {
    const db = dashboard.theDB;
    if (id === '' || kind === '' || db === null) return;
    finishWhenConfirmed(
      () => deleteDoc(doc(db, kind, id)),
      openings.unchanged(),
      () => {
        setId('');
        setKind('');
        activate(CLOSE);
      },
    );
  };

  return (
    <>
      <ModalOpener id="delConfirmModalBtn" target={DIALOG} />
      <Modal
        id={DIALOG}
        title={texts.confirmDelMsg}
        closeButtonId={CLOSE}
        footer={
          <>
            <CancelButton texts={texts} />
            <button
              type="button"
              className="btn btn-danger"
              id="delConfirmBtn"
              data-id={id}
              data-type={kind}
              onClick={deleteAcceso}
            >
              {texts.delete}
            </button>
          </>
        }
      >
        {null}
      </Modal>
    </>
  );
}
