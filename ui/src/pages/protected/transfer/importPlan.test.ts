import { describe, expect, it } from 'vitest';
import chromium from './fixtures/chromium.html?raw';
import firefox from './fixtures/firefox.html?raw';
import { rowsOf } from './fixture';
import { planImport, previewFolders, proposeChoices, skippedTotal } from './importPlan';
import { parseBookmarkFile } from './netscape';

const NOW = 1_800_000_000_000;

describe('the preview of a file', () => {
  it('lists the folders depth first with their own and total counts', () => {
    const folders = previewFolders(parseBookmarkFile(chromium));
    expect(folders.map((f) => [f.key, f.title, f.depth, f.own, f.total])).toEqual([
      ['0', 'Bookmarks bar', 1, 1, 4],
      ['0/0', 'Noticias', 2, 2, 3],
      ['0/0/0', 'Deportes', 3, 1, 1],
    ]);
  });

  it.each([
    ['the template label in another language', {}, 'en', { '': 3, '0': 'parent', '0/0': 0, '0/0/0': 'parent' }],
    ["the user's own category name", { '7': 'deportes' }, 'en', { '': 3, '0': 'parent', '0/0': 0, '0/0/0': 7 }],
  ])('proposes a folder for the row of its name: %s', (_name, categorias, lang, expected) => {
    const folders = previewFolders(parseBookmarkFile(chromium));
    expect(proposeChoices(folders, rowsOf(categorias, lang))).toEqual(expected);
  });
});

describe('planImport', () => {
  const file = parseBookmarkFile(firefox);
  const rows = rowsOf();

  it('writes websites and local paths, and counts what it leaves out by reason', () => {
    const plan = planImport(file, { '': 'skip', '0': 3, '0/0': 'parent', '1': 0, '2': 'skip' }, rows, [], NOW);
    expect(plan.items).toEqual([
      {
        kind: 'links',
        slot: 3,
        label: 'Get Help',
        url: 'https://support.mozilla.org/products/firefox',
        addDate: 1690000001_000,
        editDate: 1690000002_000,
      },
      {
        kind: 'folders',
        slot: 3,
        label: 'Documents',
        url: '/home/ana/Documents',
        addDate: 1690000020_000,
        editDate: 1690000021_000,
      },
      {
        kind: 'archivos',
        slot: 3,
        label: 'Notes',
        url: '/home/ana/notes 2024.txt',
        addDate: 1690000022_000,
        editDate: 1690000023_000,
      },
      {
        kind: 'links',
        slot: 0,
        label: 'About Us',
        url: 'https://www.mozilla.org/en-US/about/',
        addDate: 1690000101_000,
        editDate: 1690000102_000,
      },
    ]);
    expect(plan.perRow).toEqual(
      new Map([
        [3, 3],
        [0, 1],
      ]),
    );
    expect(plan.skipped).toEqual({
      inRow: 0,
      inFile: 0,
      notChosen: 0,
      notWebsite: { empty: 0, script: 1, place: 1, data: 0, 'other-scheme': 0 },
    });
    // Rows that carry only the template's name take the folder's name.
    expect(plan.renames).toEqual([
      { slot: 3, name: 'Mozilla Firefox' },
      { slot: 0, name: 'Bookmarks Toolbar' },
    ]);
  });

  it('skips duplicates in the target row and in the file, after normalising the address', () => {
    const twice = parseBookmarkFile(chromium);
    const existing = [{ kind: 'links' as const, slot: 0, url: 'https://NEWS.example.com/a?b=1&c=2' }];
    const plan = planImport(twice, { '': 'skip', '0': 'skip', '0/0': 0, '0/0/0': 0 }, rows, existing, NOW);
    expect(plan.items.map((i) => i.label)).toEqual(['Marcador ⚽']);
    expect(plan.skipped.inRow).toBe(2);
    // The same address in another row is no duplicate.
    const elsewhere = planImport(twice, { '': 'skip', '0': 'skip', '0/0': 7, '0/0/0': 7 }, rows, existing, NOW);
    expect(elsewhere.items.map((i) => i.label)).toEqual(['Diario — España', 'Marcador ⚽']);
    expect(elsewhere.skipped.inFile).toBe(1);
    expect(skippedTotal(elsewhere)).toBe(3);
  });

  it('counts the bookmarks of folders sent nowhere, and never writes to a slot the board lacks', () => {
    const plan = planImport(
      parseBookmarkFile(chromium),
      { '': 5, '0': 'skip', '0/0': 'parent', '0/0/0': 11 },
      rows,
      [],
      NOW,
    );
    expect(plan.items.map((i) => [i.slot, i.label])).toEqual([[11, 'Marcador ⚽']]);
    expect(plan.skipped.notChosen).toBe(4);
  });

  it('gives an undated bookmark the time of the import and an untitled one its address', () => {
    const bare = parseBookmarkFile('<DL><DT><A HREF="https://bare.example/"></A></DL>');
    expect(planImport(bare, { '': 7 }, rows, [], NOW).items).toEqual([
      {
        kind: 'links',
        slot: 7,
        label: 'https://bare.example/',
        url: 'https://bare.example/',
        addDate: NOW,
        editDate: NOW,
      },
    ]);
  });
});
