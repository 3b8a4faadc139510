// The template seed loader of the Firebase deployment (deploy/firebase/
// seed-templates.mjs): the documents it makes from the catalogue, what it
// refuses, and the media types it gives the preview pictures. It does not
// depend on the backend, so it runs once, with the local half.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { backendName } from './backend';

interface RestDoc {
  id: string;
  fields: Record<string, { stringValue?: string; integerValue?: string; arrayValue?: { values: unknown[] } }>;
}

interface Loader {
  templateDocuments(catalogue: unknown): RestDoc[];
  previewObjects(catalogue: unknown): { path: string; file: string }[];
  contentTypeOf(bytes: Buffer): string;
}

const repo = resolve(__dirname, '../../../..');
const catalogueText = readFileSync(resolve(repo, 'art/catalogue.json'), 'utf8');
let loader: Loader;

beforeAll(async () => {
  loader = (await import(/* @vite-ignore */ resolve(repo, 'deploy/firebase/seed-templates.mjs'))) as Loader;
});

function catalogue(): { categories: unknown[]; active: Record<string, unknown>[]; premium: Record<string, unknown>[] } {
  return JSON.parse(catalogueText) as ReturnType<typeof catalogue>;
}

describe.runIf(backendName === 'local')('the template documents', () => {
  it('hold the seven active templates with type 0, no previews and twelve slots', () => {
    const docs = loader.templateDocuments(catalogue());
    const active = docs.filter((d) => d.fields.type.integerValue === '0');
    expect(active.map((d) => d.id).sort()).toEqual(['0', '1', '12', '17', '18', '2', '28']);
    for (const d of active) {
      expect(d.fields.img_es).toEqual({ stringValue: '' });
      expect(d.fields.img_en).toEqual({ stringValue: '' });
      expect(d.fields.folders.arrayValue?.values).toHaveLength(12);
    }
  });

  it('give premium templates a non-zero type and their preview paths', () => {
    const c = catalogue();
    const docs = loader.templateDocuments(c);
    for (const p of c.premium) {
      const d = docs.find((x) => x.id === p.id)!;
      expect(d.fields.type.integerValue).toBe(String(p.type));
      expect(d.fields.type.integerValue).not.toBe('0');
      expect(d.fields.img_es).toEqual({ stringValue: p.img_es });
      expect(d.fields.img_en).toEqual({ stringValue: p.img_en });
    }
    expect(loader.previewObjects(c)).toHaveLength(c.premium.length * 2);
  });

  const broken: { name: string; change: (c: ReturnType<typeof catalogue>) => void; error: RegExp }[] = [
    { name: 'eleven categories', change: (c) => c.categories.pop(), error: /12 categories/ },
    { name: 'a template id that is not a number', change: (c) => (c.active[0].id = '../x'), error: /bad template id/ },
    { name: 'a template id twice', change: (c) => (c.premium[0].id = c.active[0].id), error: /appears twice/ },
    {
      name: 'an active template with eleven slots',
      change: (c) => (c.active[1].folders as unknown[]).pop(),
      error: /12 folders/,
    },
    { name: 'a premium template of type 0', change: (c) => (c.premium[0].type = 0), error: /non-zero integer type/ },
    {
      name: 'a fractional slot id',
      change: (c) => ((c.active[0].folders as { id: number }[])[0].id = 1.5),
      error: /integer/,
    },
  ];

  it.each(broken)('are refused for a catalogue with $name', ({ change, error }) => {
    const c = catalogue();
    change(c);
    expect(() => loader.templateDocuments(c)).toThrow(error);
  });
});

describe.runIf(backendName === 'local')('the preview media type', () => {
  it.each([
    ['PNG', [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0], 'image/png'],
    ['JPEG', [0xff, 0xd8, 0xff, 0xe0, 0], 'image/jpeg'],
    ['WebP', [...Buffer.from('RIFF'), 0, 0, 0, 0, ...Buffer.from('WEBP')], 'image/webp'],
    ['anything else', [0x47, 0x49, 0x46], 'application/octet-stream'],
    ['nothing', [], 'application/octet-stream'],
  ])('is told from the bytes: %s', (_name, bytes, type) => {
    expect(loader.contentTypeOf(Buffer.from(bytes))).toBe(type);
  });
});
