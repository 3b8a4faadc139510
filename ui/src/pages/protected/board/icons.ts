// The picture of each kind of shortcut.
//
// Websites: the site's own icon, kept on this machine (siteIcons.ts), with
// the grey globe as the fallback. Folders: the folder picture. Files: the
// file-type icon of the whole path (fileIconTable.ts), whose tables load on
// their own chunk: until they are in, a file shortcut's image has no picture.

/** The fallback of a website whose favicon cannot be loaded. */
export const NO_FAVICON = '/img/accesos/nofavicon.png';

/** The picture of every folder shortcut. */
export const FOLDER_ICON = '/img/accesos/carpeta.png';

/** The file-type icon of a path, as a data: address of an SVG document. */
export type FileIconLookup = (path: string) => string;

let fileIconLookup: FileIconLookup | null = null;
let loadingFileIcons: Promise<FileIconLookup | null> | null = null;

/** The lookup once the icon tables are loaded; null before. */
export function loadedFileIcons(): FileIconLookup | null {
  return fileIconLookup;
}

/**
 * Loads the icon tables (once; later calls share the first load) and answers
 * the lookup, or null when the load failed: that is written to the console,
 * and the next call tries again.
 */
export function loadFileIcons(): Promise<FileIconLookup | null> {
  loadingFileIcons ??= import('./fileIconTable').then(
    (table) => (fileIconLookup = table.fileIcon),
    (err: unknown) => {
      loadingFileIcons = null;
      console.log('Error', 'file icons', err instanceof Error ? err.message : String(err));
      return null;
    },
  );
  return loadingFileIcons;
}
