// From a read bookmark file and the user's choices to the shortcuts an
// import writes, with every entry it leaves out counted by reason.
import type { KindName } from '../model';
import { classifyAddress, normaliseAddress, type SkipReason } from './address';
import { countBookmarks, type BookmarkFile, type FileFolder } from './netscape';
import { isOwnName, sameName, type BoardRow } from './rows';

/** Where a folder's bookmarks go: a row's slot, the row its parent goes to, or nowhere. */
export type FolderChoice = number | 'parent' | 'skip';

/** The choice of every folder by its key; the key '' is the bookmarks outside any folder. */
export type Choices = Record<string, FolderChoice>;

/** A folder as the preview lists it. */
export interface PreviewFolder {
  /** Its place in the tree ("0", "0/2", ...); stable for one file. */
  key: string;
  title: string;
  /** 1 for a top folder. */
  depth: number;
  /** Bookmarks directly in it. */
  own: number;
  /** Bookmarks in it and its sub-folders. */
  total: number;
  folder: FileFolder;
}

/** The file's folders, depth first in file order. */
export function previewFolders(file: BookmarkFile): PreviewFolder[] {
  const out: PreviewFolder[] = [];
  const visit = (folder: FileFolder, key: string, depth: number) => {
    folder.folders.forEach((sub, i) => {
      const subKey = key === '' ? String(i) : `${key}/${i}`;
      out.push({
        key: subKey,
        title: sub.title,
        depth,
        own: sub.bookmarks.length,
        total: countBookmarks(sub),
        folder: sub,
      });
      visit(sub, subKey, depth + 1);
    });
  };
  visit(file.root, '', 1);
  return out;
}

/**
 * The choices proposed for a file: the loose bookmarks to the first row; a
 * folder whose name is a row's name (the user's or the template's) to that
 * row (the n-th folder of a name to the n-th row of that name, so a board
 * with several rows of one name comes back row by row); any other folder
 * with its parent.
 */
export function proposeChoices(folders: PreviewFolder[], rows: BoardRow[]): Choices {
  const choices: Choices = { '': rows.length > 0 ? rows[0].slot : 'skip' };
  const used = new Set<number>();
  for (const f of folders) {
    const matching = rows.filter((row) => row.names.some((name) => sameName(name, f.title)));
    const row = matching.find((r) => !used.has(r.slot)) ?? matching[0];
    if (row && isOwnName(f.title)) {
      choices[f.key] = row.slot;
      used.add(row.slot);
    } else {
      choices[f.key] = 'parent';
    }
  }
  return choices;
}

/** A shortcut the import writes; dates in milliseconds. */
export interface PlannedShortcut {
  kind: KindName;
  slot: number;
  label: string;
  url: string;
  addDate: number;
  editDate: number;
}

/** A shortcut already on the board, as far as duplicates go. */
export interface ExistingShortcut {
  kind: KindName;
  slot: number;
  url: string;
}

export interface ImportPlan {
  items: PlannedShortcut[];
  /** Shortcuts to write, by slot. */
  perRow: Map<number, number>;
  /** Rows that take their name from a folder: rows with no name of the user's own. */
  renames: { slot: number; name: string }[];
  skipped: {
    /** Already in the target row. */
    inRow: number;
    /** Twice in the file for the same row. */
    inFile: number;
    /** Not websites, folders or files, by reason. */
    notWebsite: Record<SkipReason, number>;
    /** In folders the user sent nowhere. */
    notChosen: number;
  };
}

/** Every left-out count added up. */
export function skippedTotal(plan: ImportPlan): number {
  const s = plan.skipped;
  return s.inRow + s.inFile + s.notChosen + Object.values(s.notWebsite).reduce((a, b) => a + b, 0);
}

const dupKey = (kind: KindName, slot: number, url: string) => `${kind}\u0000${slot}\u0000${normaliseAddress(url)}`;

/**
 * The import of `file` under `choices` onto a board with `rows` and the
 * shortcuts `existing`. Entries without a date get `nowMs`.
 */
export function planImport(
  file: BookmarkFile,
  choices: Choices,
  rows: BoardRow[],
  existing: ExistingShortcut[],
  nowMs: number,
): ImportPlan {
  const onBoard = new Set(existing.map((e) => dupKey(e.kind, e.slot, e.url)));
  const planned = new Set<string>();
  const validSlots = new Set(rows.map((r) => r.slot));
  const plan: ImportPlan = {
    items: [],
    perRow: new Map(),
    renames: [],
    skipped: {
      inRow: 0,
      inFile: 0,
      notChosen: 0,
      notWebsite: { empty: 0, script: 0, place: 0, data: 0, 'other-scheme': 0 },
    },
  };
  const renamed = new Set<number>();

  const visit = (folder: FileFolder, key: string, inherited: number | 'skip') => {
    const choice = choices[key] ?? 'parent';
    const target = choice === 'parent' ? inherited : choice === 'skip' || !validSlots.has(choice) ? 'skip' : choice;
    if (
      key !== '' &&
      typeof choice === 'number' &&
      target !== 'skip' &&
      isOwnName(folder.title) &&
      !renamed.has(target)
    ) {
      const row = rows.find((r) => r.slot === target);
      if (row && !isOwnName(row.categoryName) && !sameName(row.label, folder.title)) {
        plan.renames.push({ slot: target, name: folder.title });
      }
      renamed.add(target);
    }
    for (const b of folder.bookmarks) {
      const address = classifyAddress(b.href);
      if (address.kind === 'skip') {
        plan.skipped.notWebsite[address.reason]++;
        continue;
      }
      if (target === 'skip') {
        plan.skipped.notChosen++;
        continue;
      }
      const k = dupKey(address.kind, target, address.url);
      if (onBoard.has(k)) {
        plan.skipped.inRow++;
        continue;
      }
      if (planned.has(k)) {
        plan.skipped.inFile++;
        continue;
      }
      planned.add(k);
      const addDate = b.addDate || b.lastModified || nowMs;
      plan.items.push({
        kind: address.kind,
        slot: target,
        label: b.title === '' ? address.url : b.title,
        url: address.url,
        addDate,
        editDate: b.lastModified || addDate,
      });
      plan.perRow.set(target, (plan.perRow.get(target) ?? 0) + 1);
    }
    folder.folders.forEach((sub, i) => visit(sub, key === '' ? String(i) : `${key}/${i}`, target));
  };
  visit(file.root, '', 'skip');
  return plan;
}
