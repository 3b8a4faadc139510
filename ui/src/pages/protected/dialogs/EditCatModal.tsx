import type { DashboardHandle, NotArrived, TextTable, UserDocument } from '../model';

export interface EditCatModalProps {
  texts: TextTable;
  user: UserDocument | NotArrived;
  dashboard: DashboardHandle;
}

/** The pencil of a category: fills the category dialog for slot `id` and opens it. */
export function changeCatToEdit(_id: number, _user: UserDocument | NotArrived, _dashboard: DashboardHandle): void {}

/** The category dialog `editCatModal`. */
export default function EditCatModal(_props: EditCatModalProps) {
  return null;
}
