import type { AccesoKind, DashboardHandle, TextTable } from '../model';

export interface AddAccesoModalProps {
  texts: TextTable;
  theTypeOfAcceso: AccesoKind;
  dashboard: DashboardHandle;
}

/** Opens the add dialog (the "+" of a row, after the slot was recorded). */
export function openAddAccesoModal(): void {}

/** The add dialog `addAccesoModal`. */
export default function AddAccesoModal(_props: AddAccesoModalProps) {
  return null;
}
