// The contract catalogue: the real one (art/catalogue.json) with the premium
// list replaced by fixtures whose types and ids do not sort alike, so an order
// by id alone, by number instead of text, or without the tie-break shows. Its
// preview pictures are small fixtures with distinct bytes per file. Its
// documents are what the artwork generator makes of it, as for the real one.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const repoDir = resolve(__dirname, '../../../..');

export interface PremiumFixture {
  id: string;
  type: number;
  name_es: string;
  name_en: string;
  theme: string;
  img_es: string;
  img_en: string;
  preview_es: string;
  preview_en: string;
}

function premium(id: string, type: number): PremiumFixture {
  return {
    id,
    type,
    name_es: `Plantilla ${id}`,
    name_en: `Template ${id}`,
    theme: 'contract fixture',
    img_es: `templates/${id}/preview_es.jpg`,
    img_en: `templates/${id}/preview_en.jpg`,
    preview_es: `${id}_es.jpg`,
    preview_en: `${id}_en.jpg`,
  };
}

/** Premium templates of the contract catalogue, in no particular order. */
export const PREMIUM_FIXTURES: PremiumFixture[] = [
  premium('105', 3),
  premium('90', 3),
  premium('110', 1),
  premium('101', 1),
  premium('1000', 2),
  premium('102', 1),
  premium('103', 2),
];

/** The contract catalogue: the real categories and active templates, the fixture premium list. */
export function contractCatalogue(): Record<string, unknown> {
  const real = JSON.parse(readFileSync(join(repoDir, 'art/catalogue.json'), 'utf8')) as Record<string, unknown>;
  return { ...real, premium: PREMIUM_FIXTURES };
}

/** A template document as the seeds store it: the fields in the REST value form. */
export interface SeedDocument {
  id: string;
  fields: Record<string, unknown>;
}

/** What every seed stores: the template documents and the preview objects. */
export interface TemplateSeed {
  documents: SeedDocument[];
  objects: { path: string; file: string }[];
}

let generated: string | undefined;

/**
 * The text of template-documents.json for the contract catalogue, made by the
 * artwork generator ($ORVANTI_ART, else the release tree's orvanti-art).
 */
export function contractSeedText(): string {
  if (generated === undefined) {
    const art = process.env.ORVANTI_ART ?? join(repoDir, 'build/release/bin/orvanti-art');
    const work = mkdtempSync(join(tmpdir(), 'orvanti-contract-art-'));
    try {
      const catalogue = join(work, 'catalogue.json');
      writeFileSync(catalogue, JSON.stringify(contractCatalogue()));
      const only = 'seed/template-documents.json';
      execFileSync(art, [
        '--quiet',
        '--catalogue',
        catalogue,
        '--public',
        join(work, 'public'),
        '--icons',
        join(work, 'icons'),
        '--only',
        only,
      ]);
      generated = readFileSync(join(work, 'public', only), 'utf8');
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  }
  return generated;
}

/** The contract catalogue's documents and preview objects. */
export function contractSeed(): TemplateSeed {
  return JSON.parse(contractSeedText()) as TemplateSeed;
}

// A 1x1 PNG; the file name follows its end chunk, which decoders ignore, so
// every preview has its own bytes and a mix-up shows.
const PNG_1X1 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

/** The bytes of a fixture preview picture. */
export function previewBytes(file: string): Buffer {
  return Buffer.concat([PNG_1X1, Buffer.from(file, 'utf8')]);
}

/** Writes template-documents.json and previews/ for the contract catalogue into dir. */
export function writeContractSeed(dir: string): void {
  mkdirSync(join(dir, 'previews'), { recursive: true });
  writeFileSync(join(dir, 'template-documents.json'), contractSeedText());
  for (const p of PREMIUM_FIXTURES) {
    for (const file of [p.preview_es, p.preview_en]) writeFileSync(join(dir, 'previews', file), previewBytes(file));
  }
}
