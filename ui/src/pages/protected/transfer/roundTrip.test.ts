import { describe, expect, it } from 'vitest';
import chromium from './fixtures/chromium.html?raw';
import type { BoardShortcut } from './boardShortcuts';
import { exportBookmarkFile } from './exportBookmarks';
import { onBoard, rowsOf } from './fixture';
import { planImport, previewFolders, proposeChoices } from './importPlan';
import { parseBookmarkFile } from './netscape';

const NOW = 1_800_000_000_000;

/** Imports `text` into a board of `rows` holding nothing, taking the proposed choices; answers what the board then holds. */
function importIntoEmptyBoard(text: string, rows = rowsOf()): BoardShortcut[] {
  const file = parseBookmarkFile(text);
  const plan = planImport(file, proposeChoices(previewFolders(file), rows), rows, [], NOW);
  return onBoard(plan.items);
}

describe('export and import', () => {
  const rows = rowsOf({ '3': 'Mi <trabajo> & "más"', '7': 'Ocio' });
  const board = onBoard([
    {
      kind: 'links',
      slot: 3,
      label: 'Docs & <tips>',
      url: 'https://docs.example.com/a?b=1&c="2"',
      editDate: 1700000500_000,
      addDate: 1700000100_000,
    },
    {
      kind: 'folders',
      slot: 3,
      label: 'Fotos 2024',
      url: '/home/ana/Fotos 2024',
      editDate: 1700000400_000,
      addDate: 1700000400_000,
    },
    {
      kind: 'archivos',
      slot: 7,
      label: 'Lista #1',
      url: '/home/ana/lista #1?.txt',
      editDate: 1700000300_000,
      addDate: 1700000200_000,
    },
    {
      kind: 'links',
      slot: 0,
      label: 'Noticias ñ 日本',
      url: 'https://news.example.com',
      editDate: 1700000200_000,
      addDate: 1700000200_000,
    },
    { kind: 'links', slot: 42, label: 'In no row', url: 'https://nowhere.example', editDate: 1, addDate: 1 },
  ]);

  it('writes one folder per row holding shortcuts, named as the row is shown, and reads back as the same board', () => {
    const text = exportBookmarkFile(rows, board);
    const file = parseBookmarkFile(text);
    expect(file.root.folders.map((f) => f.title)).toEqual(['Mi <trabajo> & "más"', 'News', 'Ocio']);
    expect(file.root.folders[0].bookmarks.map((b) => [b.title, b.href, b.addDate, b.lastModified])).toEqual([
      ['Docs & <tips>', 'https://docs.example.com/a?b=1&c="2"', 1700000100_000, 1700000500_000],
      ['Fotos 2024', 'file:///home/ana/Fotos%202024/', 1700000400_000, 1700000400_000],
    ]);

    const imported = importIntoEmptyBoard(text, rows);
    const essence = (list: BoardShortcut[]) =>
      list.map(({ kind, slot, label, url, editDate, addDate }) => ({ kind, slot, label, url, editDate, addDate }));
    expect(essence(imported)).toEqual(
      essence(board.filter((s) => s.slot !== 42)).sort((a, b) => [3, 0, 7].indexOf(a.slot) - [3, 0, 7].indexOf(b.slot)),
    );
  });

  it('gives the same file when the imported board is exported again', () => {
    const first = exportBookmarkFile(rows, board);
    expect(exportBookmarkFile(rows, importIntoEmptyBoard(first, rows))).toBe(first);
  });

  it('carries a browser file through import and export without losing title, address, folder or date', () => {
    const rowsEs = rowsOf({}, 'es');
    const file = parseBookmarkFile(chromium);
    // Every folder to a row of its own, the loose bookmark to the first.
    const choices = { '': 3, '0': 7, '0/0': 0, '0/0/0': 11 };
    const plan = planImport(file, choices, rowsEs, [], NOW);
    const again = parseBookmarkFile(exportBookmarkFile(rowsEs, onBoard(plan.items)));
    const links = (f: ReturnType<typeof parseBookmarkFile>) =>
      f.root.folders.flatMap((folder) => folder.bookmarks.map((b) => [folder.title, b.title, b.href, b.addDate]));
    // "The same, written otherwise" is the Diario's address again: a duplicate, left out.
    expect(links(again).sort()).toEqual(
      [
        ['Trabajo', '日本語のページ', 'https://loose.example.net', 1700000300_000],
        ['Ocio', 'Example & Co <3', 'https://example.org/', 1700000001_000],
        ['Noticias', 'Diario — España', 'https://news.example.com/a?b=1&c=2', 1700000101_000],
        ['Viajes', 'Marcador ⚽', 'http://sport.example.com:8080/', 1700000151_000],
      ].sort(),
    );
  });
});
