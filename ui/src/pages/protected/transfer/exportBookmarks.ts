// Writing the board as a Netscape bookmark file: one folder per row that
// holds shortcuts, named as the row is shown, in board order; websites as
// their address, folders and files as file:// addresses. Dates are whole
// seconds, as browsers write them.
import { fileUrlOf } from './address';
import type { BoardShortcut } from './boardShortcuts';
import type { BoardRow } from './rows';

function escapeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

const seconds = (ms: number) => String(Math.floor(ms / 1000));

/** Newest first, as the board shows them; equal dates by label, then address, so the file is the same each time. */
function byBoardOrder(a: BoardShortcut, b: BoardShortcut): number {
  return (
    b.editDate - a.editDate ||
    (a.label < b.label ? -1 : a.label > b.label ? 1 : 0) ||
    (a.url < b.url ? -1 : a.url > b.url ? 1 : 0)
  );
}

function hrefOf(s: BoardShortcut): string {
  if (s.kind === 'links') return s.url;
  return fileUrlOf(s.url, s.kind === 'folders');
}

/** The bookmark file of `rows` holding `shortcuts`; shortcuts of a slot not among the rows are left out. */
export function exportBookmarkFile(rows: BoardRow[], shortcuts: BoardShortcut[]): string {
  const lines = [
    '<!DOCTYPE NETSCAPE-Bookmark-file-1>',
    '<!-- This is an automatically generated file.',
    '     It will be read and overwritten.',
    '     DO NOT EDIT! -->',
    '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">',
    '<TITLE>Bookmarks</TITLE>',
    '<H1>Bookmarks</H1>',
    '<DL><p>',
  ];
  for (const row of rows) {
    const inRow = shortcuts.filter((s) => s.slot === row.slot).sort(byBoardOrder);
    if (inRow.length === 0) continue;
    const added = Math.min(...inRow.map((s) => s.addDate));
    const modified = Math.max(...inRow.map((s) => s.editDate));
    lines.push(
      `    <DT><H3 ADD_DATE="${seconds(added)}" LAST_MODIFIED="${seconds(modified)}">${escapeText(row.name)}</H3>`,
    );
    lines.push('    <DL><p>');
    for (const s of inRow) {
      lines.push(
        `        <DT><A HREF="${escapeText(hrefOf(s))}" ADD_DATE="${seconds(s.addDate)}" LAST_MODIFIED="${seconds(s.editDate)}">${escapeText(s.label)}</A>`,
      );
    }
    lines.push('    </DL><p>');
  }
  lines.push('</DL><p>', '');
  return lines.join('\n');
}
