// What a bookmark's address is, and the form in which two addresses count as
// the same one.

export type AddressKind =
  { kind: 'links'; url: string } | { kind: 'folders' | 'archivos'; url: string } | { kind: 'skip'; reason: SkipReason };

/** Why an entry is left out. */
export type SkipReason = 'empty' | 'script' | 'place' | 'data' | 'other-scheme';

const WEB_SCHEMES = new Set(['http:', 'https:', 'ftp:']);

/** The local path of a file:// address, or null when it names another machine or is malformed. */
function pathOfFileUrl(href: string): string | null {
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return null;
  }
  if (url.host !== '' && url.host !== 'localhost') return null;
  try {
    return decodeURIComponent(url.pathname);
  } catch {
    return null;
  }
}

/**
 * What shortcut a bookmark's address becomes: a website (http, https, ftp),
 * a folder (a file:// address ending in "/") or a file (any other file://
 * address, or an absolute or "~/" path written as such), or nothing and why.
 */
export function classifyAddress(href: string): AddressKind {
  const text = href.trim();
  if (text === '') return { kind: 'skip', reason: 'empty' };
  if (text.startsWith('/') || text.startsWith('~/')) {
    return { kind: text.endsWith('/') && text.length > 1 ? 'folders' : 'archivos', url: text };
  }
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(text)?.[1]?.toLowerCase();
  if (scheme === undefined) return { kind: 'skip', reason: 'other-scheme' };
  if (scheme === 'javascript') return { kind: 'skip', reason: 'script' };
  if (scheme === 'place') return { kind: 'skip', reason: 'place' };
  if (scheme === 'data') return { kind: 'skip', reason: 'data' };
  if (scheme === 'file') {
    const path = pathOfFileUrl(text);
    if (path === null || path === '') return { kind: 'skip', reason: 'other-scheme' };
    if (path === '/') return { kind: 'folders', url: path };
    if (path.endsWith('/')) return { kind: 'folders', url: path.replace(/\/+$/, '') };
    return { kind: 'archivos', url: path };
  }
  if (WEB_SCHEMES.has(`${scheme}:`)) return { kind: 'links', url: text };
  return { kind: 'skip', reason: 'other-scheme' };
}

/**
 * The form in which two addresses count as one: scheme and host in lower
 * case, no default port, no trailing slash on the path. A website typed
 * without a scheme ("example.org") reads as http. Local paths lose only a
 * trailing slash. Text that is no address stays as it is.
 */
export function normaliseAddress(address: string): string {
  const text = address.trim();
  if (text.startsWith('/') || text.startsWith('~/')) return text.length > 1 ? text.replace(/\/+$/, '') : text;
  const withScheme = /^[a-z][a-z0-9+.-]*:/i.test(text) ? text : `http://${text}`;
  let url: URL;
  try {
    url = new URL(withScheme);
  } catch {
    return text;
  }
  // URL already lower-cases the scheme and host and drops a default port.
  const path = url.pathname.replace(/\/+$/, '');
  const auth = url.username === '' ? '' : `${url.username}${url.password === '' ? '' : `:${url.password}`}@`;
  return `${url.protocol}//${auth}${url.host}${path}${url.search}${url.hash}`;
}

/** The file:// address of a local folder or file path (absolute), each segment escaped; a "~/" path as it is. */
export function fileUrlOf(path: string, isFolder: boolean): string {
  if (!path.startsWith('/')) return path;
  const encoded = path
    .split('/')
    .map((segment) => encodeURIComponent(segment))
    .join('/');
  const trimmed = encoded.length > 1 ? encoded.replace(/\/+$/, '') : encoded;
  return `file://${trimmed}${isFolder && trimmed !== '/' ? '/' : ''}`;
}
