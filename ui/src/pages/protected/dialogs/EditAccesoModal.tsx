import type { DashboardHandle, ShortcutTarget, TextTable } from '../model';

export interface EditAccesoModalProps {
  texts: TextTable;
  dashboard: DashboardHandle;
}

/** The Edit entry of a shortcut's menu: fills the edit dialog for `target` and opens it. */
export function handleEditAcceso(_target: ShortcutTarget, _dashboard: DashboardHandle): void {}

/** The edit dialog `editAccesoModal`. */
export default function EditAccesoModal(_props: EditAccesoModalProps) {
  return null;
}
