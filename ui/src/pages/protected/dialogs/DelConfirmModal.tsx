// The delete confirmation `delConfirmModal`. The context menu's Delete entry
// names the target on the delete button (`data-id`, `data-type`) and opens
// it; the delete button deletes that document. The dialog closes, and its
// target is cleared, when the store has confirmed the deletion, or when the
// store says the shortcut is not there to delete (already deleted
// elsewhere); any other failure keeps it open. Cancelling keeps the target
// until the next Delete entry names another.
import { deleteDoc, doc } from '../../../cloud/facade';
import type { DashboardHandle, TextTable } from '../model';
import { DialogPort, ShortcutDialog, TargetButton, useTarget, type Target } from './shortcutForm';

export interface DelConfirmModalProps {
  texts: TextTable;
  dashboard: DashboardHandle;
}

const DIALOG = 'delConfirmModal';
const CLOSE = 'delConfirmCloseBtn';

const OPENER = 'delConfirmModalBtn';
const port = new DialogPort<Target>(OPENER);

/** The Delete entry of a shortcut's menu: names `target` in the confirmation and opens it. */
export function handleDeleteAcceso(target: Target, _dashboard: DashboardHandle): void {
  port.open(target);
}

/** The delete confirmation `delConfirmModal`. */
export default function DelConfirmModal({ texts, dashboard }: DelConfirmModalProps) {
  const { target, confirm } = useTarget(port, CLOSE);

  const deleteAcceso = () => {
    const db = dashboard.theDB;
    if (db === null) return;
    confirm(({ id, kind }) => deleteDoc(doc(db, kind, id)));
  };

  return (
    <ShortcutDialog
      id={DIALOG}
      opener={OPENER}
      title={texts.confirmDelMsg}
      closeButtonId={CLOSE}
      texts={texts}
      noBody
      action={
        <TargetButton id="delConfirmBtn" className="btn btn-danger" target={target} onClick={deleteAcceso}>
          {texts.delete}
        </TargetButton>
      }
    />
  );
}
