// The searchable texts of the board, folded once per change of the lists so
// that a keystroke only compares. An entry is one shortcut the board draws:
// one whose `id_folder` is, as the same number, the slot id of a row of the
// template, and whose address is text (the board opens nothing else). A
// shortcut drawn in two rows (a template naming one slot twice) is one entry
// carrying both rows' names. Entries keep the board's order: rows in template
// order, then websites, folders and files, each in the order of its list.
import {
  textOf,
  userLang,
  type KindName,
  type NotArrived,
  type Shortcut,
  type TemplateDocument,
  type UserDocument,
} from '../model';
import { fold } from './fold';

/** What the search reads of the dashboard's state: the lists as the board draws them. */
export interface SearchBoard {
  user: UserDocument | NotArrived;
  template: TemplateDocument | NotArrived;
  links: Shortcut[] | NotArrived;
  folders: Shortcut[] | NotArrived;
  archivos: Shortcut[] | NotArrived;
}

/** The key of one shortcut across the three lists: its kind name and its document id. */
export function shortcutKey(kind: KindName, uid: string): string {
  return `${kind}/${uid}`;
}

export interface IndexEntry {
  key: string;
  kind: KindName;
  uid: string;
  /** As stored (the empty text when the label is not text). */
  label: string;
  url: string;
  /** The names of its row as the board shows them: the category name, then the slot label. */
  rowNames: string[];
  foldedLabel: string;
  foldedUrl: string;
  foldedRowNames: string[];
}

export interface SearchIndex {
  entries: readonly IndexEntry[];
  /** Every entry's key: what an empty query matches. */
  allKeys: ReadonlySet<string>;
}

interface Row {
  id: number;
  names: string[];
}

/** The rows of the template that hold shortcuts: entries that are objects with a numeric slot id. */
function rowsOf(board: SearchBoard): Row[] {
  const { user, template } = board;
  if (template === '' || !Array.isArray(template.folders)) return [];
  const lang = userLang(user);
  const categorias =
    user !== '' && typeof user.categorias === 'object' && user.categorias !== null ? user.categorias : {};
  const rows: Row[] = [];
  for (const slot of template.folders as unknown[]) {
    if (typeof slot !== 'object' || slot === null || Array.isArray(slot)) continue;
    const { id, label_es, label_en } = slot as Record<string, unknown>;
    if (typeof id !== 'number') continue;
    const key = String(id);
    const category = Object.hasOwn(categorias, key) ? textOf(categorias[key]) : '';
    const names = [category, textOf(lang === 'es' ? label_es : label_en)].filter((name) => name !== '');
    rows.push({ id, names });
  }
  return rows;
}

/** The index of `board`'s shortcuts. */
export function buildSearchIndex(board: SearchBoard): SearchIndex {
  const groups: [KindName, Shortcut[] | NotArrived][] = [
    ['links', board.links],
    ['folders', board.folders],
    ['archivos', board.archivos],
  ];
  const byKey = new Map<string, IndexEntry>();
  const entries: IndexEntry[] = [];
  for (const row of rowsOf(board)) {
    const foldedNames = row.names.map(fold);
    for (const [kind, list] of groups) {
      if (list === '') continue;
      for (const shortcut of list) {
        if (shortcut.id_folder !== row.id || typeof shortcut.url !== 'string' || shortcut.url === '') continue;
        const key = shortcutKey(kind, shortcut.uid);
        const seen = byKey.get(key);
        if (seen) {
          seen.rowNames.push(...row.names);
          seen.foldedRowNames.push(...foldedNames);
          continue;
        }
        const label = textOf(shortcut.label);
        const entry: IndexEntry = {
          key,
          kind,
          uid: shortcut.uid,
          label,
          url: shortcut.url,
          rowNames: [...row.names],
          foldedLabel: fold(label),
          foldedUrl: fold(shortcut.url),
          foldedRowNames: [...foldedNames],
        };
        byKey.set(key, entry);
        entries.push(entry);
      }
    }
  }
  return { entries, allKeys: new Set(byKey.keys()) };
}

/**
 * A memoised `buildSearchIndex`: the index is built again only when one of
 * the five inputs is another object than at the last call. The dashboard's
 * lists are replaced whole on every change, never changed in place, so this
 * sees every change.
 */
export function searchIndexCache(): (board: SearchBoard) => SearchIndex {
  let last: { board: SearchBoard; index: SearchIndex } | null = null;
  return (board) => {
    const seen = last?.board;
    if (
      last === null ||
      seen?.user !== board.user ||
      seen.template !== board.template ||
      seen.links !== board.links ||
      seen.folders !== board.folders ||
      seen.archivos !== board.archivos
    ) {
      last = { board: { ...board }, index: buildSearchIndex(board) };
    }
    return last.index;
  };
}
