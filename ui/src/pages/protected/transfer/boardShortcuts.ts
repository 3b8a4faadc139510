// The board's shortcuts of all three kinds as one plain list, the way the
// transfer formats read them.
import { textOf, type KindName, type Shortcut } from '../model';

export const KINDS: KindName[] = ['links', 'folders', 'archivos'];

/** One shortcut of the board with its kind; dates in milliseconds (0 when missing). */
export interface BoardShortcut {
  id: string;
  kind: KindName;
  slot: number;
  label: string;
  url: string;
  editDate: number;
  /** When it was first added; the edit date when the document has no own record of it. */
  addDate: number;
}

/** Milliseconds of a stored timestamp; 0 for anything that is not one. */
export function millisOf(value: unknown): number {
  if (typeof value === 'object' && value !== null && typeof (value as { toMillis?: unknown }).toMillis === 'function') {
    const ms = (value as { toMillis: () => number }).toMillis();
    return Number.isFinite(ms) ? ms : 0;
  }
  return 0;
}

/** Lists that have not arrived read as empty. */
export type KindLists = Record<KindName, Shortcut[] | ''>;

/** Every shortcut of the three lists whose row is a whole number. */
export function boardShortcuts(lists: KindLists): BoardShortcut[] {
  const out: BoardShortcut[] = [];
  for (const kind of KINDS) {
    const list = lists[kind];
    if (list === '') continue;
    for (const s of list) {
      if (typeof s.id_folder !== 'number' || !Number.isInteger(s.id_folder)) continue;
      const editDate = millisOf(s.edit_date);
      out.push({
        id: s.uid,
        kind,
        slot: s.id_folder,
        label: textOf(s.label),
        url: textOf(s.url),
        editDate,
        addDate: millisOf(s.add_date) || editDate,
      });
    }
  }
  return out;
}
