// The address a shortcut stores, from what was typed or chosen.
//
// A website typed without a scheme ("example.org", "www.example.org/a") is
// stored as "https://" + the text, since the system's handler takes text
// without a scheme as a file name. Text that has a scheme ("http:", "mailto:",
// "ftp:") is stored exactly as typed. A host with a port ("localhost:8080")
// has no scheme.
//
// A folder or file path must be absolute: "/..." or the home folder, "~" or
// "~/..." (the host expands it). A relative path would be taken against the
// program's working folder, which means nothing to a user, so it is refused.
import type { KindName } from '../model';

/** What an address field holds: the address to store, or why it cannot be stored. */
export type AddressCheck = { url: string; problem?: undefined } | { problem: 'empty' | 'relative' };

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
const PORT = /^\d+(?:[/?#]|$)/;

/** Whether `text` begins with a URI scheme (and not with a host and port). */
export function hasScheme(text: string): boolean {
  const scheme = SCHEME.exec(text);
  return scheme !== null && !PORT.test(text.slice(scheme[0].length));
}

/** Whether `path` is absolute or names the home folder. */
export function isAbsolutePath(path: string): boolean {
  return path.startsWith('/') || path === '~' || path.startsWith('~/');
}

/** The address to store for a shortcut of `kind` from the field's text. */
export function shortcutAddress(kind: KindName, text: string): AddressCheck {
  if (text === '') return { problem: 'empty' };
  if (kind === 'links') return { url: hasScheme(text) ? text : `https://${text}` };
  return isAbsolutePath(text) ? { url: text } : { problem: 'relative' };
}
