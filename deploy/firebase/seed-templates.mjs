#!/usr/bin/env node
// Loads the `templates` collection and the premium preview pictures into a
// Firebase project, from the template catalogue (art/catalogue.json) and the
// preview files the artwork generator writes (ui/public/seed/previews/).
//
//   node seed-templates.mjs --emulator        into the emulators named by
//        FIRESTORE_EMULATOR_HOST and FIREBASE_STORAGE_EMULATOR_HOST
//        (host:port), project GCLOUD_PROJECT (default demo-orvanti); the
//        emulators' owner credential bypasses the rules
//   node seed-templates.mjs --project ID --bucket BUCKET
//        into a real project, with an OAuth access token of a maintainer in
//        ORVANTI_FIREBASE_ACCESS_TOKEN (e.g. from `gcloud auth print-access-token`)
//   --catalogue FILE, --previews DIR   other sources; --no-previews skips the pictures
//
// Documents are written whole, so running it again gives the same result.
import { readFileSync, existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');

const str = (s) => ({ stringValue: String(s) });
const int = (n) => {
  if (!Number.isInteger(n)) throw new Error(`expected an integer, got ${JSON.stringify(n)}`);
  return { integerValue: String(n) };
};
const map = (fields) => ({ mapValue: { fields } });
const arr = (values) => ({ arrayValue: { values } });

function folder(id, img, labelEs, labelEn) {
  return map({ id: int(id), img: str(img), label_es: str(labelEs), label_en: str(labelEn) });
}

/**
 * The template documents of a catalogue, in the REST value form:
 * [{id, fields}] with the active templates first, then the premium ones.
 * Throws on a catalogue that does not have the expected shape.
 */
export function templateDocuments(catalogue) {
  const { categories, active, premium } = catalogue ?? {};
  if (!Array.isArray(categories) || categories.length !== 12) throw new Error('catalogue: expected 12 categories');
  if (!Array.isArray(active) || !Array.isArray(premium)) throw new Error('catalogue: expected active and premium lists');
  const docs = [];
  const seen = new Set();
  const claim = (id) => {
    if (typeof id !== 'string' || !/^[0-9]+$/.test(id)) throw new Error(`catalogue: bad template id ${JSON.stringify(id)}`);
    if (seen.has(id)) throw new Error(`catalogue: template id ${id} appears twice`);
    seen.add(id);
  };
  for (const t of active) {
    claim(t.id);
    if (!Array.isArray(t.folders) || t.folders.length !== 12) throw new Error(`catalogue: template ${t.id} needs 12 folders`);
    docs.push({
      id: t.id,
      fields: {
        name_es: str(t.name_es),
        name_en: str(t.name_en),
        img_es: str(''),
        img_en: str(''),
        type: int(0),
        folders: arr(t.folders.map((f) => folder(f.id, f.img, f.label_es, f.label_en))),
      },
    });
  }
  for (const t of premium) {
    claim(t.id);
    if (!Number.isInteger(t.type) || t.type === 0) throw new Error(`catalogue: premium template ${t.id} needs a non-zero integer type`);
    docs.push({
      id: t.id,
      fields: {
        name_es: str(t.name_es),
        name_en: str(t.name_en),
        img_es: str(t.img_es),
        img_en: str(t.img_en),
        type: int(t.type),
        folders: arr(categories.map((c) => folder(c.id, `${c.id}.png`, c.label_es, c.label_en))),
      },
    });
  }
  return docs;
}

/** The preview objects of a catalogue: [{path, file}] (file relative to the previews folder). */
export function previewObjects(catalogue) {
  return (catalogue.premium ?? []).flatMap((t) => [
    { path: t.img_es, file: t.preview_es },
    { path: t.img_en, file: t.preview_en },
  ]);
}

/** The picture's media type, told from its first bytes. */
export function contentTypeOf(bytes) {
  if (bytes.length >= 8 && bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) {
    return 'image/png';
  }
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
  if (bytes.length >= 12 && bytes.toString('latin1', 0, 4) === 'RIFF' && bytes.toString('latin1', 8, 12) === 'WEBP') {
    return 'image/webp';
  }
  return 'application/octet-stream';
}

async function check(res, what) {
  if (!res.ok) {
    const body = await res.text();
    throw new Error(`${what}: HTTP ${res.status} ${body.slice(0, 300)}`);
  }
}

/**
 * Writes the documents and (when previewsDir is given) the preview pictures.
 * target: {firestoreBase, storageBase, project, bucket, authorization}.
 */
export async function seed(catalogue, target, previewsDir) {
  const docs = templateDocuments(catalogue);
  const base = `${target.firestoreBase}/v1/projects/${target.project}/databases/(default)/documents`;
  const headers = { Authorization: target.authorization, 'Content-Type': 'application/json' };
  for (const d of docs) {
    const res = await fetch(`${base}/templates/${encodeURIComponent(d.id)}`, {
      method: 'PATCH',
      headers,
      body: JSON.stringify({ fields: d.fields }),
    });
    await check(res, `template ${d.id}`);
  }
  let objects = 0;
  if (previewsDir) {
    for (const o of previewObjects(catalogue)) {
      const file = join(previewsDir, o.file);
      if (!existsSync(file)) throw new Error(`preview picture missing: ${file}`);
      const url = `${target.storageBase}/v0/b/${encodeURIComponent(target.bucket)}/o?uploadType=media&name=${encodeURIComponent(o.path)}`;
      const bytes = readFileSync(file);
      const res = await fetch(url, {
        method: 'POST',
        headers: { Authorization: target.authorization, 'Content-Type': contentTypeOf(bytes) },
        body: bytes,
      });
      await check(res, `preview ${o.path}`);
      objects++;
    }
  }
  return { documents: docs.length, objects };
}

function parseArgs(argv) {
  const a = {
    emulator: false,
    project: null,
    bucket: null,
    catalogue: join(repo, 'art/catalogue.json'),
    previews: join(repo, 'ui/public/seed/previews'),
    withPreviews: true,
  };
  for (let i = 0; i < argv.length; i++) {
    const k = argv[i];
    if (k === '--emulator') a.emulator = true;
    else if (k === '--project') a.project = argv[++i];
    else if (k === '--bucket') a.bucket = argv[++i];
    else if (k === '--catalogue') a.catalogue = argv[++i];
    else if (k === '--previews') a.previews = argv[++i];
    else if (k === '--no-previews') a.withPreviews = false;
    else throw new Error(`unknown argument ${k}`);
  }
  return a;
}

async function main() {
  const a = parseArgs(process.argv.slice(2));
  const catalogue = JSON.parse(readFileSync(a.catalogue, 'utf8'));
  let target;
  if (a.emulator) {
    const fs = process.env.FIRESTORE_EMULATOR_HOST;
    const st = process.env.FIREBASE_STORAGE_EMULATOR_HOST;
    if (!fs) throw new Error('FIRESTORE_EMULATOR_HOST is not set (host:port of the Firestore emulator)');
    if (a.withPreviews && !st) throw new Error('FIREBASE_STORAGE_EMULATOR_HOST is not set (or pass --no-previews)');
    const project = a.project || process.env.GCLOUD_PROJECT || 'demo-orvanti';
    target = {
      firestoreBase: `http://${fs}`,
      storageBase: st ? `http://${st}` : '',
      project,
      bucket: a.bucket || `${project}.appspot.com`,
      authorization: 'Bearer owner',
    };
  } else {
    const token = process.env.ORVANTI_FIREBASE_ACCESS_TOKEN;
    if (!a.project || !a.bucket) throw new Error('give --project ID and --bucket BUCKET, or --emulator');
    if (!token) throw new Error('ORVANTI_FIREBASE_ACCESS_TOKEN is not set');
    target = {
      firestoreBase: 'https://firestore.googleapis.com',
      storageBase: 'https://firebasestorage.googleapis.com',
      project: a.project,
      bucket: a.bucket,
      authorization: `Bearer ${token}`,
    };
  }
  const r = await seed(catalogue, target, a.withPreviews ? a.previews : null);
  console.log(`seeded ${r.documents} template documents and ${r.objects} preview objects into ${target.project}`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((e) => {
    console.error(`seed-templates: ${e.message}`);
    process.exit(1);
  });
}
