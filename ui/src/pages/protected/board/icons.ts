// The picture of each kind of shortcut.
//
// Websites: the favicon lookup service asked for the address exactly as
// stored (not percent-encoded), with the grey globe as the fallback when the
// service has no picture. Folders: the folder picture. Files: the file-type
// icon of file-extension-icon-js for the whole path: the candidates are the
// whole text, then what follows each of its dots in turn; each is looked up
// (case-sensitively) in the set's special file names, then in its extensions;
// the first found gives the icon, else the generic file icon.
import { getVSIFileIcon } from 'file-extension-icon-js';
import { faviconServiceBase } from '../../../configs/faviconService';

/** The fallback of a website whose favicon cannot be loaded. */
export const NO_FAVICON = '/img/accesos/nofavicon.png';

/** The picture of every folder shortcut. */
export const FOLDER_ICON = '/img/accesos/carpeta.png';

/** The favicon of the website at `url`, 64 pixels. */
export function faviconSrc(url: string): string {
  return `${faviconServiceBase}/s2/favicons?sz=64&domain_url=${url}`;
}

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
