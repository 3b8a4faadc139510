#!/usr/bin/env node
// Loads the `templates` collection and the premium preview pictures into a
// Firebase project, from what the artwork generator makes of the template
// catalogue (art/catalogue.json): the documents and preview objects in
// ui/public/seed/template-documents.json and the preview files in
// ui/public/seed/previews/. The embedded backend seeds the same documents.
//
//   node seed-templates.mjs --emulator        into the emulators named by
//        FIRESTORE_EMULATOR_HOST and FIREBASE_STORAGE_EMULATOR_HOST
//        (host:port), project GCLOUD_PROJECT (default demo-orvanti); the
//        emulators' owner credential bypasses the rules
//   node seed-templates.mjs --project ID --bucket BUCKET
//        into a real project, with an OAuth access token of a maintainer in
//        ORVANTI_FIREBASE_ACCESS_TOKEN (e.g. from `gcloud auth print-access-token`)
//   --documents FILE, --previews DIR   other sources; --no-previews skips the pictures
//
// Documents are written whole, so running it again gives the same result.
import { readFileSync, existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');

const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const isPlainFileName = (f) => typeof f === 'string' && /^[A-Za-z0-9_-][A-Za-z0-9._-]*$/.test(f);

/**
 * The seed of a template-documents.json text: {documents: [{id, fields}],
 * objects: [{path, file}]}, fields in the REST value form. Throws on a text
 * that does not have that shape.
 */
export function readSeed(text) {
  let seed;
  try {
    seed = JSON.parse(text);
  } catch (e) {
    throw new Error(`template documents: not JSON (${e.message})`);
  }
  if (!isObject(seed) || !Array.isArray(seed.documents) || !Array.isArray(seed.objects)) {
    throw new Error('template documents: expected {"documents": [...], "objects": [...]}');
  }
  const seen = new Set();
  for (const d of seed.documents) {
    if (!isObject(d) || typeof d.id !== 'string' || !/^[0-9]+$/.test(d.id)) {
      throw new Error(`template documents: bad template id ${JSON.stringify(d?.id)}`);
    }
    if (seen.has(d.id)) throw new Error(`template documents: template id ${d.id} appears twice`);
    seen.add(d.id);
    if (!isObject(d.fields)) throw new Error(`template documents: template ${d.id} has no fields`);
  }
  for (const o of seed.objects) {
    if (!isObject(o) || typeof o.path !== 'string' || !o.path || !isPlainFileName(o.file)) {
      throw new Error(`template documents: bad preview object ${JSON.stringify(o)}`);
    }
  }
  return seed;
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
 * Writes the documents of a seed (as readSeed gives it) and, when previewsDir
 * is given, its preview pictures.
 * target: {firestoreBase, storageBase, project, bucket, authorization}.
 */
export async function seed(templates, target, previewsDir) {
  const docs = templates.documents;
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
    for (const o of templates.objects) {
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
    documents: join(repo, 'ui/public/seed/template-documents.json'),
    previews: join(repo, 'ui/public/seed/previews'),
    withPreviews: true,
  };
  for (let i = 0; i < argv.length; i++) {
    const k = argv[i];
    if (k === '--emulator') a.emulator = true;
    else if (k === '--project') a.project = argv[++i];
    else if (k === '--bucket') a.bucket = argv[++i];
    else if (k === '--documents') a.documents = argv[++i];
    else if (k === '--previews') a.previews = argv[++i];
    else if (k === '--no-previews') a.withPreviews = false;
    else throw new Error(`unknown argument ${k}`);
  }
  return a;
}

async function main() {
  const a = parseArgs(process.argv.slice(2));
  const templates = readSeed(readFileSync(a.documents, 'utf8'));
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
  const r = await seed(templates, target, a.withPreviews ? a.previews : null);
  console.log(`seeded ${r.documents} template documents and ${r.objects} preview objects into ${target.project}`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((e) => {
    console.error(`seed-templates: ${e.message}`);
    process.exit(1);
  });
}
