// Reading the Netscape bookmark file, the HTML every browser exports:
// nested <DL> lists whose <DT> items hold either an <H3> (a folder, whose
// contents are the <DL> that follows it) or an <A HREF> (a bookmark). The
// text goes through the page's own HTML parser, so entities, missing end
// tags and stray markup are read the way a browser reads them.

/** A bookmark as the file holds it; dates in milliseconds since 1970, 0 when absent. */
export interface FileBookmark {
  title: string;
  /** The HREF attribute as written (trimmed); the empty text when there is none. */
  href: string;
  addDate: number;
  lastModified: number;
}

/** A folder of the file: its name, its dates and its items in file order. */
export interface FileFolder {
  title: string;
  addDate: number;
  lastModified: number;
  /** Bookmarks directly in this folder. */
  bookmarks: FileBookmark[];
  /** Folders directly in this folder. */
  folders: FileFolder[];
}

/** The whole file: the root holds the bookmarks outside any folder and the top folders. */
export interface BookmarkFile {
  root: FileFolder;
  /** Every bookmark in the file, folders included. */
  total: number;
}

/** The largest bookmark file read. */
export const MAX_BOOKMARK_FILE_BYTES = 20 * 1024 * 1024;
/** The most bookmarks one file may hold. */
export const MAX_BOOKMARKS = 100_000;
/** How deep the file's elements may nest; browsers' own files stay far below. */
export const MAX_NESTING = 256;

/** Why a file is not read: no bookmark lists in it, too large, or nested past reason. */
export class BookmarkFileError extends Error {
  constructor(readonly reason: 'not-bookmarks' | 'too-large' | 'too-deep') {
    super(
      reason === 'not-bookmarks'
        ? 'The file holds no bookmark lists.'
        : reason === 'too-large'
          ? 'The file holds more bookmarks than one import takes.'
          : 'The file nests its folders too deeply.',
    );
    this.name = 'BookmarkFileError';
  }
}

const BOMS: [number[], string][] = [
  [[0xef, 0xbb, 0xbf], 'utf-8'],
  [[0xff, 0xfe], 'utf-16le'],
  [[0xfe, 0xff], 'utf-16be'],
];

/** The encoding a file's head names in a charset declaration, if the page can decode it. */
function declaredEncoding(bytes: Uint8Array): string | null {
  const head = new TextDecoder('latin1').decode(bytes.subarray(0, 2048));
  const label = /charset\s*=\s*["']?([A-Za-z0-9_.:-]+)/i.exec(head)?.[1];
  if (label === undefined) return null;
  try {
    return new TextDecoder(label).encoding;
  } catch {
    return null;
  }
}

/**
 * The text of a bookmark file's bytes: a byte-order mark decides first, then
 * the file's own charset declaration; a file declaring nothing is read as
 * UTF-8, or as Windows-1252 (older browsers' exports) when it is not valid
 * UTF-8. Refuses a file over MAX_BOOKMARK_FILE_BYTES.
 */
export function decodeBookmarkBytes(bytes: Uint8Array): string {
  if (bytes.length > MAX_BOOKMARK_FILE_BYTES) throw new BookmarkFileError('too-large');
  for (const [mark, encoding] of BOMS) {
    if (mark.every((b, i) => bytes[i] === b)) return new TextDecoder(encoding).decode(bytes.subarray(mark.length));
  }
  const declared = declaredEncoding(bytes);
  if (declared !== null && declared !== 'utf-8') return new TextDecoder(declared).decode(bytes);
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder('windows-1252').decode(bytes);
  }
}

/** A date attribute (seconds since 1970, as browsers write it) in milliseconds; 0 when absent or not a number. */
function dateOf(element: Element, name: string): number {
  const text = element.getAttribute(name)?.trim() ?? '';
  if (!/^\d{1,12}$/.test(text)) return 0;
  return Number(text) * 1000;
}

function folderOf(heading: Element | null): FileFolder {
  return {
    title: heading?.textContent?.trim() ?? '',
    addDate: heading ? dateOf(heading, 'add_date') : 0,
    lastModified: heading ? dateOf(heading, 'last_modified') : 0,
    bookmarks: [],
    folders: [],
  };
}

/** How many elements the reader walks between two pauses. */
const WALK_SLICE = 4000;
/** About how many characters of the file the parser takes between two pauses. */
const PARSE_SLICE = 1024 * 1024;

/** The walk's running counts: links read (bounded) and elements seen since the last pause. */
interface WalkCount {
  links: number;
  elements: number;
}

/**
 * Walks the children of `node` into `folder`, pausing (a bare yield) every
 * WALK_SLICE elements. An <H3> opens a folder whose contents are the next
 * <DL>, wherever the parser put it (inside the same <DT>, or after it); the
 * folder waiting for its list is passed along and answered, so a list found
 * after the item still lands in it.
 */
function* walk(
  node: Element,
  folder: FileFolder,
  waiting: FileFolder | null,
  count: WalkCount,
  depth: number,
): Generator<void, FileFolder | null> {
  if (depth > MAX_NESTING) throw new BookmarkFileError('too-deep');
  for (const child of Array.from(node.children)) {
    if (++count.elements >= WALK_SLICE) {
      count.elements = 0;
      yield;
    }
    const tag = child.tagName;
    if (tag === 'H3') {
      const sub = folderOf(child);
      folder.folders.push(sub);
      waiting = sub;
    } else if (tag === 'DL') {
      const target = waiting ?? folder;
      waiting = null;
      yield* walk(child, target, null, count, depth + 1);
    } else if (tag === 'A') {
      folder.bookmarks.push({
        title: child.textContent?.trim() ?? '',
        href: child.getAttribute('href')?.trim() ?? '',
        addDate: dateOf(child, 'add_date'),
        lastModified: dateOf(child, 'last_modified'),
      });
      if (++count.links > MAX_BOOKMARKS) throw new BookmarkFileError('too-large');
    } else {
      waiting = yield* walk(child, folder, waiting, count, depth + 1);
    }
  }
  return waiting;
}

let incremental: boolean | undefined;

/**
 * Whether this engine's HTML parser takes a document's text in pieces
 * (document.write into a document of no window) and builds what it builds
 * from the whole text. Checked once, on a piece cut inside a link.
 */
function parsesInPieces(): boolean {
  if (incremental === undefined) {
    try {
      const doc = document.implementation.createHTMLDocument('');
      doc.open();
      doc.write('<dl><dt><a href="x">a');
      doc.write('b &amp; c</a><dt><a>d</a></dl>');
      doc.close();
      incremental = doc.body.innerHTML === '<dl><dt><a href="x">ab &amp; c</a></dt><dt><a>d</a></dt></dl>';
    } catch {
      incremental = false;
    }
  }
  return incremental;
}

/** Where the piece of `text` from `from` ends: before a tag's "<" near PARSE_SLICE on, never inside a surrogate pair. */
function pieceEnd(text: string, from: number): number {
  let end = Math.min(text.length, from + PARSE_SLICE);
  if (end === text.length) return end;
  const tag = text.lastIndexOf('<', end);
  if (tag > from) return tag;
  const unit = text.charCodeAt(end - 1);
  if (unit >= 0xd800 && unit <= 0xdbff) end--;
  return end;
}

/**
 * The parsed document of `text`, never attached to the page, so no script in
 * it runs and nothing in it loads. A long text goes to the parser in pieces
 * with a pause between them where the engine parses so; else in one go.
 */
function* parseSteps(text: string): Generator<void, Document> {
  if (text.length <= PARSE_SLICE || !parsesInPieces()) return new DOMParser().parseFromString(text, 'text/html');
  const doc = document.implementation.createHTMLDocument('');
  doc.open();
  for (let from = 0; from < text.length;) {
    const end = pieceEnd(text, from);
    doc.write(text.slice(from, end));
    from = end;
    yield;
  }
  doc.close();
  return doc;
}

/** The reading of a bookmark file's text, pausing (a bare yield) between slices of the work. */
function* readSteps(text: string): Generator<void, BookmarkFile> {
  if (text.length > MAX_BOOKMARK_FILE_BYTES) throw new BookmarkFileError('too-large');
  const parsed = yield* parseSteps(text);
  const root = folderOf(null);
  const count: WalkCount = { links: 0, elements: 0 };
  const body = parsed.body as HTMLElement | null;
  if (!body || (parsed.querySelector('dl') === null && parsed.querySelector('a') === null)) {
    throw new BookmarkFileError('not-bookmarks');
  }
  yield* walk(body, root, null, count, 0);
  return { root, total: count.links };
}

/**
 * Reads a bookmark file's text in one go. Only text and attributes are taken
 * out of the parsed document. Refuses with BookmarkFileError a text with no
 * <DL> list and no link at all (a file that is not a bookmark file), one
 * longer than MAX_BOOKMARK_FILE_BYTES characters, one of more than
 * MAX_BOOKMARKS links and one nested deeper than MAX_NESTING.
 */
export function parseBookmarkFile(text: string): BookmarkFile {
  const steps = readSteps(text);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/**
 * A pause that lets the page draw and answer: the next task, posted as a
 * message (a timer chained from timers would wait at least 4 ms each time).
 */
function nextTask(): Promise<void> {
  return new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/**
 * Reads a bookmark file's text as parseBookmarkFile does, with the same
 * result and refusals, in slices with `pause` awaited between them, so a
 * large file does not hold the window still while it is read.
 */
export async function readBookmarkFile(text: string, pause: () => Promise<void> = nextTask): Promise<BookmarkFile> {
  const steps = readSteps(text);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
    await pause();
  }
}

/** Every bookmark of `folder` and its sub-folders. */
export function countBookmarks(folder: FileFolder): number {
  return folder.folders.reduce((sum, sub) => sum + countBookmarks(sub), folder.bookmarks.length);
}
