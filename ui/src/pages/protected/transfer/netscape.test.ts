import { describe, expect, it } from 'vitest';
import broken from './fixtures/broken.html?raw';
import chromium from './fixtures/chromium.html?raw';
import firefox from './fixtures/firefox.html?raw';
import notBookmarks from './fixtures/not-bookmarks.txt?raw';
import {
  BookmarkFileError,
  decodeBookmarkBytes,
  MAX_NESTING,
  parseBookmarkFile,
  readBookmarkFile,
  type FileFolder,
} from './netscape';

/** The tree as nested [title, [bookmark titles], [sub-folders]], the shape a reader can compare at a glance. */
type Outline = [string, string[], Outline[]];
function outline(folder: FileFolder): Outline {
  return [folder.title, folder.bookmarks.map((b) => b.title), folder.folders.map(outline)];
}

describe('parseBookmarkFile reads the files browsers write', () => {
  it.each<[string, string, Outline, number]>([
    [
      'a Chromium export with nested folders, entities and non-ASCII titles',
      chromium,
      [
        '',
        ['日本語のページ'],
        [
          [
            'Bookmarks bar',
            ['Example & Co <3'],
            [['Noticias', ['Diario — España', 'The same, written otherwise'], [['Deportes', ['Marcador ⚽'], []]]]],
          ],
        ],
      ],
      5,
    ],
    [
      'a Firefox export: place: and javascript: entries, a <DD> between a folder and its list, an empty folder',
      firefox,
      [
        '',
        ['Recent Tags'],
        [
          ['Mozilla Firefox', ['Get Help', 'Bookmarklet'], [['Local "things"', ['Documents', 'Notes'], []]]],
          ['Bookmarks Toolbar', ['About Us'], []],
          ['Other Bookmarks', [], []],
        ],
      ],
      6,
    ],
    [
      'a file cut off before its closing </DL> tags, with an <A> lacking HREF',
      broken,
      [
        '',
        [],
        [
          [
            'Work',
            ['No address at all', 'Empty address', 'Data', 'Work site', 'Work site twice'],
            [['Unclosed', ['Deep'], []]],
          ],
        ],
      ],
      6,
    ],
  ])('%s', (_name, text, expected, total) => {
    const file = parseBookmarkFile(text);
    expect(outline(file.root)).toEqual(expected);
    expect(file.total).toBe(total);
  });

  it('takes addresses as written, dates in milliseconds, and 0 for a missing or malformed date', () => {
    const chromiumFile = parseBookmarkFile(chromium);
    const news = chromiumFile.root.folders[0].folders[0];
    expect(news.addDate).toBe(1700000100_000);
    expect(news.lastModified).toBe(1700000200_000);
    expect(news.bookmarks[0]).toEqual({
      title: 'Diario — España',
      href: 'https://news.example.com/a?b=1&c=2',
      addDate: 1700000101_000,
      lastModified: 0,
    });
    const work = parseBookmarkFile(broken).root.folders[0].bookmarks;
    expect(work[0].href).toBe('');
    expect(work[3].addDate).toBe(0);
  });

  it('takes markup in a file as text only: no script runs, no element reaches the page', () => {
    const hostile = `<!DOCTYPE NETSCAPE-Bookmark-file-1>
<DL><p>
  <DT><H3><img src=x onerror="window.__hit = 1">Folder<script>window.__hit = 2</script></H3>
  <DL><p>
    <DT><A HREF="https://a.example/" onclick="window.__hit = 3">&lt;b&gt;bold&lt;/b&gt;<iframe src="javascript:parent.__hit=4"></iframe></A>
  </DL><p>
</DL>`;
    const before = document.body.innerHTML;
    const file = parseBookmarkFile(hostile);
    expect(file.root.folders[0].title).toBe('Folderwindow.__hit = 2');
    expect(file.root.folders[0].bookmarks[0].title).toBe('<b>bold</b>');
    expect((window as unknown as { __hit?: number }).__hit).toBeUndefined();
    expect(document.body.innerHTML).toBe(before);
  });

  it.each([
    ['a text with no lists and no links', notBookmarks, 'not-bookmarks'],
    ['an empty file', '', 'not-bookmarks'],
    [
      'folders nested past reason',
      `${'<DL><DT><H3>f</H3>'.repeat(MAX_NESTING)}<DT><A HREF="https://x.example/">x</A>`,
      'too-deep',
    ],
  ])('refuses %s', async (_name, text, reason) => {
    expect(() => parseBookmarkFile(text)).toThrow(expect.objectContaining({ reason }) as Error);
    await expect(readBookmarkFile(text)).rejects.toMatchObject({ reason });
  });

  it.each([
    ['Chromium', chromium],
    ['Firefox', firefox],
    ['broken', broken],
  ])('reads the %s file in slices as in one go', async (_name, text) => {
    expect(await readBookmarkFile(text)).toEqual(parseBookmarkFile(text));
  });

  it('reads a 10 MB file of 20,000 links in nested folders whole, pausing for the page meanwhile', async () => {
    const parts = ['<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n'];
    const pad = 'x'.repeat(420);
    for (let f = 0; f < 20; f++) {
      parts.push(`<DT><H3 ADD_DATE="1700000000">Folder ${f}</H3>\n<DL><p>\n<DT><H3>Inner ${f}</H3>\n<DL><p>\n`);
      for (let i = 0; i < 1000; i++) {
        parts.push(
          `<DT><A HREF="https://site${f}.example/page/${i}?q=${pad}" ADD_DATE="${1700000000 + i}">Page ${f}.${i}</A>\n`,
        );
      }
      parts.push('</DL><p>\n</DL><p>\n');
    }
    parts.push('</DL>\n');
    const text = parts.join('');
    expect(text.length).toBeGreaterThan(10_000_000);
    let pauses = 0;
    const file = await readBookmarkFile(text, () => {
      pauses++;
      return Promise.resolve();
    });
    expect(pauses).toBeGreaterThan(5);
    expect(file.total).toBe(20_000);
    expect(file.root.folders).toHaveLength(20);
    expect(file.root.folders[19].folders[0].bookmarks[999].title).toBe('Page 19.999');
    // jsdom's parser is far slower than the web view's; the time is measured in bench/, not here.
  }, 120_000);
});

describe('decodeBookmarkBytes', () => {
  const utf8 = (text: string) => new TextEncoder().encode(text);
  const utf16 = (text: string, littleEndian: boolean) => {
    const out = new Uint8Array(2 + text.length * 2);
    out.set(littleEndian ? [0xff, 0xfe] : [0xfe, 0xff]);
    const view = new DataView(out.buffer);
    for (let i = 0; i < text.length; i++) view.setUint16(2 + i * 2, text.charCodeAt(i), littleEndian);
    return out;
  };
  const doc = '<DL><DT><A HREF="https://a.example/">Café ñ</A></DL>';
  it.each<[string, Uint8Array]>([
    ['UTF-8 without a mark', utf8(doc)],
    ['UTF-8 with a byte-order mark', new Uint8Array([0xef, 0xbb, 0xbf, ...utf8(doc)])],
    ['UTF-16 little-endian', utf16(doc, true)],
    ['UTF-16 big-endian', utf16(doc, false)],
    [
      'Windows-1252 declared in the head',
      new Uint8Array([
        ...utf8('<META CONTENT="text/html; charset=windows-1252">'),
        ...Array.from(doc, (c) => c.charCodeAt(0)),
      ]),
    ],
    ['Windows-1252 declaring nothing', new Uint8Array(Array.from(doc, (c) => c.charCodeAt(0)))],
  ])('%s', (_name, bytes) => {
    expect(parseBookmarkFile(decodeBookmarkBytes(bytes)).root.bookmarks[0].title).toBe('Café ñ');
  });

  it('refuses a file over the size bound before decoding it', () => {
    expect(() => decodeBookmarkBytes(new Uint8Array(20 * 1024 * 1024 + 1))).toThrow(BookmarkFileError);
  });
});
