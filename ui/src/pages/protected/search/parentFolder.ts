// The folder that holds a file or folder, for opening it when the file
// manager cannot show the item itself. Paths are as the board stores them:
// absolute, or beginning with "~/" (the home folder).

/** The folder holding `path`; the root and the home folder for themselves; null for a relative path. */
export function parentFolder(path: string): string | null {
  const home = path === '~' || path.startsWith('~/');
  if (!home && !path.startsWith('/')) return null;
  const trimmed = path.replace(/\/+$/, '');
  const cut = trimmed.lastIndexOf('/');
  if (cut <= 0) return home ? '~/' : '/';
  if (home && cut === 1) return '~/';
  return trimmed.slice(0, cut);
}
