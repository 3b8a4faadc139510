// The board's three lists cut into the rows' groups. A shortcut belongs to
// the row whose slot id is its `id_folder`, as the same number. A row whose
// shortcuts draw as before keeps the very groups it had, so that a change in
// one row (a shortcut arriving, renamed or gone) draws that row alone: the
// lists are delivered whole, with new objects, on every change.
import type { KindName, NotArrived, Shortcut } from '../model';

export interface Group {
  kind: KindName;
  /** The group's class. */
  className: string;
  /** The row's shortcuts of this kind, in list order; '' while the list has not arrived. */
  list: Shortcut[] | NotArrived;
}

export type BoardLists = Record<KindName, Shortcut[] | NotArrived>;

const KINDS: { kind: KindName; className: string }[] = [
  { kind: 'links', className: 'links' },
  { kind: 'folders', className: 'carpetas' },
  { kind: 'archivos', className: 'archivos' },
];

const NONE: Shortcut[] = [];

/** Whether two shortcuts draw the same (the fields a shortcut's drawing reads). */
function drawnAlike(a: Shortcut, b: Shortcut): boolean {
  return a.uid === b.uid && a.label === b.label && a.url === b.url;
}

function sameDrawing(a: Shortcut[] | NotArrived, b: Shortcut[] | NotArrived): boolean {
  if (a === b) return true;
  if (a === '' || b === '' || a.length !== b.length) return false;
  return a.every((shortcut, i) => drawnAlike(shortcut, b[i]));
}

/** The shortcuts of `list` by their `id_folder` (numbers only), each in list order. */
function byRow(list: Shortcut[]): Map<number, Shortcut[]> {
  const rows = new Map<number, Shortcut[]>();
  for (const shortcut of list) {
    const id = shortcut.id_folder;
    if (typeof id !== 'number') continue;
    const row = rows.get(id);
    if (row) row.push(shortcut);
    else rows.set(id, [shortcut]);
  }
  return rows;
}

/**
 * The groups of each row id in `ids` (null, a slot without a number id, has
 * none of the shortcuts); the groups of `previous` where a row draws the same.
 */
export function rowGroups(
  lists: BoardLists,
  ids: readonly (number | null)[],
  previous: ReadonlyMap<number | null, Group[]> = new Map(),
): Map<number | null, Group[]> {
  const split = KINDS.map(({ kind }) => {
    const list = lists[kind];
    return list === '' ? null : byRow(list);
  });
  const out = new Map<number | null, Group[]>();
  for (const id of ids) {
    if (out.has(id)) continue;
    const before = previous.get(id);
    const groups = KINDS.map(({ kind, className }, k): Group => {
      const rows = split[k];
      const list = rows === null ? '' : ((id === null ? undefined : rows.get(id)) ?? NONE);
      const was = before?.[k];
      return was && sameDrawing(was.list, list) ? was : { kind, className, list };
    });
    out.set(id, before && groups.every((group, k) => group === before[k]) ? before : groups);
  }
  return out;
}
