import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { GENERIC_FILE_ICON, fileIcon } from './fileIconTable';

// The icon set's own pictures by name, as getVSIFileIcon encodes them, read
// from its built files as vendored.
const require = createRequire(import.meta.url);
const vsiFileIcons = Array.from(
  { length: 14 },
  (_, i) =>
    (
      require(`../../../../vendor/file-extension-icon-js/dist/icons/vsi/vsiFileIcons${i + 1}.js`) as Record<
        string,
        Record<string, string>
      >
    )[`vsiFileIcons${i + 1}`],
);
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

// SHA-256 (first 16 hex digits) of the data: address that
// file-extension-icon-js 1.1.6, installed from its package, gave each path:
// the pictures must stay exactly these.
describe('fileIcon gives the picture the icon package gave', () => {
  it.each([
    ['/home/u/a.pdf', 'd0080267abd4f0d8'],
    ['/home/u/a.docx', 'c659927b067466d6'],
    ['/home/u/a.xls', 'b01514d173ad1a1e'],
    ['/home/u/a.pptx', '7cc5e3920160cbd8'],
    ['/home/u/a.csv', '244c666941a239bb'],
    ['/home/u/a.jpeg', 'ababb478c3ddc6f6'],
    ['/home/u/a.wav', '243b50af7f761abc'],
    ['/home/u/a.mov', 'e7f9821a570118eb'],
    ['/home/u/a.tar.gz', 'a0a7d096846178f5'],
    ['/home/u/a.exe', '8e8159ef7a72a4d1'],
    ['/home/u/a.ts', '944cf3a6d783f4c7'],
    ['/home/u/a.d.ts', '00d5c553b05f8bc4'],
    ['/home/u/a.cpp', 'd78a86d90278704a'],
    ['/home/u/a.svg', '2bcca2b4838cda3a'],
    ['yarn.lock', 'c0f01f277df02f5b'],
    ['package.json', 'c723a1f1ca655ea1'],
    ['.gitignore', 'c4f8fd31ccc347e3'],
    // the generic page
    ['/home/u/a.dmg', '929871b060c237e1'],
    ['/home/u/a.PDF', '929871b060c237e1'],
    ['/home/u/yarn.lock', '929871b060c237e1'],
    ['/home/u/v1.2/notes', '929871b060c237e1'],
    ['/home/u/a.', '929871b060c237e1'],
    ['/home/u/a.hasOwnProperty', '929871b060c237e1'],
    ['', '929871b060c237e1'],
  ])('%j', (path, digest) => {
    expect(createHash('sha256').update(fileIcon(path)).digest('hex').slice(0, 16)).toBe(digest);
  });
});

