// The file-type icons of file-extension-icon-js, looked up for a whole path:
// the candidates are the whole text, then what follows each of its dots in
// turn; each is looked up (case-sensitively) in the set's special file names,
// then in its extensions; the first found gives the icon, else the generic
// file icon. The set's tables are large (about 4 MB of script), so this module
// is loaded on its own, after the first screen (see loadFileIcons in icons.ts).
import { getVSIFileIcon } from 'file-extension-icon-js';

/** The set's generic file icon: the answer for a name that no table holds. */
export const GENERIC_FILE_ICON = getVSIFileIcon('');

// The set looks its tables up as plain objects, so a last piece such as
// "constructor" or "__proto__" is "found" among the objects' inherited members
// and yields an address holding no SVG at all (the Base64 of "undefined").
// Such names are in neither table: they get the generic icon.
const NOT_AN_ICON = 'data:image/svg+xml;base64,' + btoa('undefined');

/** The file-type icon of the file at `path`, as a data: address of an SVG document. */
export function fileIcon(path: string): string {
  const icon = getVSIFileIcon(path);
  return icon === NOT_AN_ICON ? GENERIC_FILE_ICON : icon;
}
