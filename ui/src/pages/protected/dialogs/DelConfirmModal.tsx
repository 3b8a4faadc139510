// The delete confirmation `delConfirmModal`. The context menu's Delete entry
// names the target on the delete button (`data-id`, `data-type`) and opens
// it; the delete button deletes that document. The dialog closes, and its
// target is cleared, when the store has confirmed the deletion, or when the
// shortcut is gone from the board (deleted elsewhere); any other failure
// keeps it open with a short message in a body of its own. Cancelling keeps the target
// until the next Delete entry names another.
import type { DashboardWrites, TextTable } from '../model';
import { DialogPort } from './dialogTarget';
import { ShortcutDialog, TargetButton, useTarget, WriteRefused, type Target } from './shortcutForm';

export interface DelConfirmModalProps {
  texts: TextTable;
  deleteShortcut: DashboardWrites['deleteShortcut'];
  /** Whether the live lists still hold a shortcut. */
  isOnBoard: (target: Target) => boolean;
}

const DIALOG = 'delConfirmModal';
const CLOSE = 'delConfirmCloseBtn';

const OPENER = 'delConfirmModalBtn';

/** Names a shortcut in the confirmation and opens it (the Delete entry of its menu). */
export const delConfirmDialog = new DialogPort<Target>(OPENER);

/** The delete confirmation `delConfirmModal`. */
export default function DelConfirmModal({ texts, deleteShortcut, isOnBoard }: DelConfirmModalProps) {
  const { target, confirm, refused } = useTarget(delConfirmDialog, CLOSE, { isOnBoard });

  const deleteAcceso = () => confirm(deleteShortcut);

  return (
    <ShortcutDialog
      id={DIALOG}
      opener={OPENER}
      title={texts.confirmDelMsg}
      closeButtonId={CLOSE}
      texts={texts}
      noBody={!refused}
      action={
        <TargetButton id="delConfirmBtn" className="btn btn-danger" target={target} onClick={deleteAcceso}>
          {texts.delete}
        </TargetButton>
      }
    >
      <WriteRefused id="delConfirmRefused" shown={refused} texts={texts} />
    </ShortcutDialog>
  );
}
