// The board's rows as the transfer dialog sees them: each category slot of
// the chosen template with the name it is shown under.
import { textOf, userLang, type NotArrived, type TemplateDocument, type UserDocument } from '../model';

/** The name every category slot has until the user renames it. */
export const UNNAMED_CATEGORY = 'Click para editar';

export interface BoardRow {
  /** The category slot id (0 to 11). */
  slot: number;
  /** The template's label in the user's language. */
  label: string;
  /** The user's name for the slot; the empty text when there is none. */
  categoryName: string;
  /** What the row is called in a bookmark file: the user's name, else the template's label. */
  name: string;
  /** Every name a bookmark folder may carry to be proposed for this row. */
  names: string[];
}

/** Whether a category name is one the user gave (not empty, not the starting text). */
export function isOwnName(name: string): boolean {
  return name.trim() !== '' && name !== UNNAMED_CATEGORY;
}

/** The rows of the board in template order; slots that are not objects or lack a numeric id are left out. */
export function boardRows(user: UserDocument | NotArrived, template: TemplateDocument | NotArrived): BoardRow[] {
  if (template === '' || !Array.isArray(template.folders)) return [];
  const lang = userLang(user);
  const names = user === '' || typeof user.categorias !== 'object' || user.categorias === null ? {} : user.categorias;
  const rows: BoardRow[] = [];
  for (const entry of template.folders as unknown[]) {
    if (typeof entry !== 'object' || entry === null) continue;
    const slot = (entry as { id?: unknown }).id;
    if (typeof slot !== 'number' || !Number.isInteger(slot)) continue;
    const e = entry as { label_es?: unknown; label_en?: unknown };
    const label = textOf(lang === 'es' ? e.label_es : e.label_en);
    const categoryName = Object.hasOwn(names, String(slot)) ? textOf(names[String(slot)]) : '';
    const name = isOwnName(categoryName) ? categoryName : label;
    const candidates = [categoryName, textOf(e.label_es), textOf(e.label_en)].filter(isOwnName);
    rows.push({ slot, label, categoryName, name, names: candidates });
  }
  return rows;
}

/** Folder names compared without case and surrounding space. */
export function sameName(a: string, b: string): boolean {
  return a.trim().toLocaleLowerCase() === b.trim().toLocaleLowerCase();
}
