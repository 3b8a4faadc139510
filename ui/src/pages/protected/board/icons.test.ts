import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { GENERIC_FILE_ICON, fileIcon } from './fileIconTable';

// The icon set's own pictures by name, as getVSIFileIcon encodes them.
const require = createRequire(import.meta.url);
const { vsiFileIcons } = (
  require('file-extension-icon-js/dist/icons/index.js') as { default: { vsiFileIcons: Record<string, string>[] } }
).default;
function packageIcon(name: string): string {
  const svg = vsiFileIcons.find((set) => Object.hasOwn(set, name))?.[name];
  if (svg === undefined) throw new Error(`the icon set has no icon "${name}"`);
  return 'data:image/svg+xml;base64,' + Buffer.from(svg).toString('base64');
}

describe('fileIcon', () => {
  it('gives the set’s generic page for a name no table holds', () => {
    expect(GENERIC_FILE_ICON).toBe(packageIcon('file'));
  });

  it.each([
    ['pdf', 'pdf2'],
    ['doc', 'word2'],
    ['docx', 'word2'],
    ['xls', 'excel2'],
    ['xlsx', 'excel2'],
    ['ppt', 'powerpoint2'],
    ['pptx', 'powerpoint2'],
    ['txt', 'text'],
    ['csv', 'text'],
    ['png', 'image'],
    ['jpg', 'image'],
    ['jpeg', 'image'],
    ['gif', 'image'],
    ['mp3', 'audio'],
    ['wav', 'audio'],
    ['mp4', 'video'],
    ['mov', 'video'],
    ['avi', 'video'],
    ['zip', 'zip2'],
    ['rar', 'zip2'],
    ['7z', 'zip2'],
    ['tar', 'zip2'],
    ['gz', 'zip2'],
    ['app', 'binary'],
    ['exe', 'binary'],
    ['pages', 'file'],
    ['numbers', 'file'],
    ['dmg', 'file'],
  ])('a path ending in .%s shows the %s icon', (extension, icon) => {
    expect(fileIcon(`/Users/ana/Documents/report.${extension}`)).toBe(packageIcon(icon));
  });

  it.each([
    ['/Users/ana/Informe.PDF', 'file'],
    ['/Users/ana/Makefile', 'file'],
    ['/Users/ana.b/notas', 'file'],
    ['/Users/ana/backup.tar.gz', 'zip2'],
    ['yarn.lock', 'yarn'],
    ['', 'file'],
    // Names of every object's inherited members are in neither table.
    ['/Users/ana/a.constructor', 'file'],
    ['/Users/ana/x.__proto__', 'file'],
    ['toString', 'file'],
  ])('%j shows the %s icon', (path, icon) => {
    expect(fileIcon(path)).toBe(packageIcon(icon));
  });
});
