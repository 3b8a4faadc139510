import type { DashboardHandle, ShortcutTarget, TextTable } from '../model';

export interface DelConfirmModalProps {
  texts: TextTable;
  dashboard: DashboardHandle;
}

/** The Delete entry of a shortcut's menu: names `target` in the confirmation and opens it. */
export function handleDeleteAcceso(_target: Pick<ShortcutTarget, 'id' | 'kind'>, _dashboard: DashboardHandle): void {}

/** The delete confirmation `delConfirmModal`. */
export default function DelConfirmModal(_props: DelConfirmModalProps) {
  return null;
}
