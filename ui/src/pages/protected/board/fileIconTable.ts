// The file-type icons of file-extension-icon-js (getVSIFileIcon), looked up
// for a whole path: the candidates are the whole text, then what follows each
// of its dots in turn; each is looked up (case-sensitively) in the set's
// special file names, then in its extensions; the first found gives the icon,
// else the generic file icon. Only names the tables hold count: inherited
// members of objects ("constructor", "__proto__") are in neither. The tables
// (about 2 MB of icons) come from the build step in scripts/fileIconTables.ts
// and load on their own, after the first screen (see loadFileIcons in icons.ts).
import tables from 'virtual:file-icon-tables';

const encoded = new Map<string, string>();

function iconOf(name: string): string {
  let address = encoded.get(name);
  if (address === undefined) {
    address = 'data:image/svg+xml;base64,' + btoa(tables.icons[name]);
    encoded.set(name, address);
  }
  return address;
}

/** The set's generic file icon: the answer for a name that no table holds. */
export const GENERIC_FILE_ICON = iconOf('file');

/** The file-type icon of the file at `path`, as a data: address of an SVG document. */
export function fileIcon(path: string): string {
  const pieces = path.split('.');
  while (pieces.length) {
    const candidate = pieces.join('.');
    if (Object.hasOwn(tables.fileNames, candidate)) return iconOf(tables.fileNames[candidate]);
    if (Object.hasOwn(tables.extensions, candidate)) return iconOf(tables.extensions[candidate]);
    pieces.shift();
  }
  return GENERIC_FILE_ICON;
}
