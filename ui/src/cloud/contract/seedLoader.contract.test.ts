// The template seed of the Firebase deployment: the documents and preview
// objects the artwork generator makes of the catalogue (what the loader
// deploy/firebase/seed-templates.mjs writes), the catalogues the generator
// refuses, the seed files the loader refuses, and the media types it gives
// the preview pictures. It does not depend on the backend, so it runs once,
// with the local half.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { backendName } from './backend';
import type { TemplateSeed } from './catalogue';

interface RestDoc {
  id: string;
  fields: Record<string, { stringValue?: string; integerValue?: string; arrayValue?: { values: unknown[] } }>;
}

interface Loader {
  readSeed(text: string): { documents: RestDoc[]; objects: { path: string; file: string }[] };
  contentTypeOf(bytes: Buffer): string;
}

const repo = resolve(__dirname, '../../../..');
const art = process.env.ORVANTI_ART ?? join(repo, 'build/release/bin/orvanti-art');
const catalogueText = readFileSync(resolve(repo, 'art/catalogue.json'), 'utf8');
let loader: Loader;
let work: string;

beforeAll(async () => {
  loader = (await import(/* @vite-ignore */ resolve(repo, 'deploy/firebase/seed-templates.mjs'))) as Loader;
  work = mkdtempSync(join(tmpdir(), 'orvanti-seed-loader-'));
});

afterAll(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

function catalogue(): { categories: unknown[]; active: Record<string, unknown>[]; premium: Record<string, unknown>[] } {
  return JSON.parse(catalogueText) as ReturnType<typeof catalogue>;
}

/** The generator run on a catalogue: its exit status, error text and the seed's text. */
function generate(c: unknown): { status: number | null; stderr: string; text: string | null } {
  const dir = mkdtempSync(join(work, 'run-'));
  const file = join(dir, 'catalogue.json');
  writeFileSync(file, JSON.stringify(c));
  const only = 'seed/template-documents.json';
  const r = spawnSync(
    art,
    ['--quiet', '--catalogue', file, '--public', join(dir, 'public'), '--icons', join(dir, 'icons'), '--only', only],
    {
      encoding: 'utf8',
    },
  );
  const out = join(dir, 'public', only);
  return { status: r.status, stderr: r.stderr, text: existsSync(out) ? readFileSync(out, 'utf8') : null };
}

function seedOf(c: unknown): ReturnType<Loader['readSeed']> {
  const r = generate(c);
  expect(r.status, r.stderr).toBe(0);
  return loader.readSeed(r.text!);
}

describe.runIf(backendName === 'local')('the template documents', () => {
  it('are the ones the build put beside the previews', () => {
    const built = resolve(repo, 'ui/public/seed/template-documents.json');
    expect(loader.readSeed(readFileSync(built, 'utf8'))).toEqual(seedOf(catalogue()));
  });

  it('hold the seven active templates with type 0, no previews and twelve slots', () => {
    const docs = seedOf(catalogue()).documents;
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
    const seed = seedOf(c);
    for (const p of c.premium) {
      const d = seed.documents.find((x) => x.id === p.id)!;
      expect(d.fields.type.integerValue).toBe(String(p.type));
      expect(d.fields.type.integerValue).not.toBe('0');
      expect(d.fields.img_es).toEqual({ stringValue: p.img_es });
      expect(d.fields.img_en).toEqual({ stringValue: p.img_en });
    }
    expect(seed.objects).toHaveLength(c.premium.length * 2);
  });

  const broken: { name: string; change: (c: ReturnType<typeof catalogue>) => void; error: RegExp }[] = [
    { name: 'eleven categories', change: (c) => c.categories.pop(), error: /categories: expected 12/ },
    {
      name: 'a template id that is not a number',
      change: (c) => (c.active[0].id = '../x'),
      error: /must list exactly/,
    },
    { name: 'a premium id that is not a number', change: (c) => (c.premium[0].id = '../x'), error: /not a number/ },
    { name: 'a template id twice', change: (c) => (c.premium[0].id = c.active[0].id), error: /already used/ },
    {
      name: 'an active template with eleven slots',
      change: (c) => (c.active[1].folders as unknown[]).pop(),
      error: /folders: expected 12/,
    },
    { name: 'a premium template of type 0', change: (c) => (c.premium[0].type = 0), error: /non-zero type/ },
    {
      name: 'a fractional slot id',
      change: (c) => ((c.active[0].folders as { id: number }[])[0].id = 1.5),
      error: /integer/,
    },
  ];

  it.each(broken)('are not made of a catalogue with $name', ({ change, error }) => {
    const c = catalogue();
    change(c);
    const r = generate(c);
    expect(r.status).toBe(1);
    expect(r.stderr).toMatch(error);
    expect(r.text).toBeNull();
  });
});

describe.runIf(backendName === 'local')('the seed file', () => {
  const good = (): TemplateSeed => ({
    documents: [{ id: '0', fields: { type: { integerValue: '0' } } }],
    objects: [{ path: 'templates/101/preview_es.jpg', file: '101_es.jpg' }],
  });
  const broken: { name: string; text: (s: TemplateSeed) => string; error: RegExp }[] = [
    { name: 'no JSON', text: () => '{"documents": [', error: /not JSON/ },
    { name: 'no objects list', text: (s) => JSON.stringify({ documents: s.documents }), error: /expected/ },
    {
      name: 'a document id that is not a number',
      text: (s) => ((s.documents[0].id = '../x'), JSON.stringify(s)),
      error: /bad template id/,
    },
    {
      name: 'a document id twice',
      text: (s) => (s.documents.push(s.documents[0]), JSON.stringify(s)),
      error: /appears twice/,
    },
    {
      name: 'a document without fields',
      text: (s) => (delete (s.documents[0] as Partial<RestDoc>).fields, JSON.stringify(s)),
      error: /no fields/,
    },
    {
      name: 'a preview file in a folder',
      text: (s) => ((s.objects[0].file = '../a.jpg'), JSON.stringify(s)),
      error: /bad preview object/,
    },
    {
      name: 'a preview without a path',
      text: (s) => ((s.objects[0].path = ''), JSON.stringify(s)),
      error: /bad preview object/,
    },
  ];

  it('is read as it is written', () => {
    expect(loader.readSeed(JSON.stringify(good()))).toEqual(good());
  });

  it.each(broken)('is refused with $name', ({ text, error }) => {
    expect(() => loader.readSeed(text(good()))).toThrow(error);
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
