// The build step behind the board's file-type icons: reads the icon set's
// built files, vendored unchanged in vendor/file-extension-icon-js (only the
// tables of file names and extensions and the file icons they name), and
// hands the interface a module of exactly what a file shortcut can show: the
// two tables and each icon they name, once. The set's other pictures
// (material icons, folders) never reach the build.
import { createRequire } from 'node:module';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';

/** The module the interface imports; its default export is a FileIconTables. */
export const FILE_ICON_TABLES_MODULE = 'virtual:file-icon-tables';

export interface FileIconTables {
  /** Whole names ("yarn.lock") to icon names. */
  fileNames: Record<string, string>;
  /** Extensions ("pdf", "tar.gz") to icon names. */
  extensions: Record<string, string>;
  /** Icon names to SVG documents (Latin-1 text, as the set's encoder needs). */
  icons: Record<string, string>;
}

/** The tables of the set in `dir`; throws when an icon is missing or not Latin-1. */
export function extractFileIconTables(dir: string): FileIconTables {
  const require = createRequire(join(dir, 'package.json'));
  const names = require('./dist/gen/vsiFileIconsName.js') as {
    vsiFileNamesToIcons: Record<string, string>;
    vsiFileExtensionsToIcons: Record<string, string>;
  };
  // The set searches its icon files in their number order; the first holding a name wins.
  const iconDir = join(dir, 'dist', 'icons', 'vsi');
  const files = readdirSync(iconDir)
    .map((f) => /^vsiFileIcons(\d+)\.js$/.exec(f))
    .filter((m): m is RegExpExecArray => m !== null)
    .sort((a, b) => Number(a[1]) - Number(b[1]));
  if (files.length === 0) throw new Error(`no file icons in ${iconDir}`);
  const sets = files.map(
    (m) => (require(join(iconDir, m[0])) as Record<string, Record<string, string>>)[`vsiFileIcons${m[1]}`],
  );
  const fileNames = { ...names.vsiFileNamesToIcons };
  const extensions = { ...names.vsiFileExtensionsToIcons };
  const icons: Record<string, string> = {};
  for (const name of new Set(['file', ...Object.values(fileNames), ...Object.values(extensions)])) {
    const svg = sets.find((set) => Object.hasOwn(set, name) && set[name])?.[name];
    if (svg === undefined) throw new Error(`the file icon set has no icon "${name}"`);
    // eslint-disable-next-line no-control-regex
    if (/[^\x00-\xff]/.test(svg)) throw new Error(`the file icon "${name}" is not Latin-1 text`);
    icons[name] = svg;
  }
  return { fileNames, extensions, icons };
}

/** Serves FILE_ICON_TABLES_MODULE from the set in `dir`. */
export function fileIconTables(dir: string): Plugin {
  const resolved = '\0' + FILE_ICON_TABLES_MODULE;
  return {
    name: 'orvanti-file-icon-tables',
    resolveId: (id) => (id === FILE_ICON_TABLES_MODULE ? resolved : undefined),
    load(id) {
      if (id !== resolved) return undefined;
      const tables = extractFileIconTables(dir);
      // JSON text parses faster than the same object written as script.
      return `export default JSON.parse(${JSON.stringify(JSON.stringify(tables))});\n`;
    },
  };
}
