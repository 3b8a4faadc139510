// Which backend the contract cases run against, and how to reach it:
// ORVANTI_CONTRACT_BACKEND=local starts the harness binary on a fresh data
// directory seeded from the template catalogue; =firebase uses the emulators
// named by ORVANTI_EMULATOR_AUTH / _FIRESTORE / _STORAGE (scripts/emulators
// prints them) and seeds the templates with the deployment's seed loader.
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startHarness, type HarnessProcess } from './harness-transport';

export type BackendName = 'local' | 'firebase';

export interface Catalogue {
  categories: { id: number; label_es: string; label_en: string }[];
  active: { id: string; name_es: string; name_en: string; folders: { id: number; img: string }[] }[];
  premium: { id: string; type: number; name_es: string; name_en: string; img_es: string; img_en: string; preview_es: string; preview_en: string }[];
}

export interface ContractBackend {
  name: BackendName;
  /** The deployment configuration handed to initializeApp. */
  config: Record<string, unknown>;
  catalogue: Catalogue;
  /** Folder of the preview pictures, when the artwork has been generated. */
  previewsDir: string | null;
  /**
   * Writes a template document past the rules, with fields in the REST value
   * form; only the emulators offer that (the local backend's templates come
   * from its seed alone).
   */
  adminWriteTemplate?: (id: string, fields: Record<string, unknown>) => Promise<void>;
  /** Whether the storage rules are enforced (the Storage emulator runs without them). */
  storageRules: boolean;
  close(): Promise<void>;
}

export const repoDir = resolve(__dirname, '../../../..');
export const backendName: BackendName = (() => {
  const v = process.env.ORVANTI_CONTRACT_BACKEND ?? 'local';
  if (v !== 'local' && v !== 'firebase') throw new Error(`ORVANTI_CONTRACT_BACKEND must be local or firebase, not ${v}`);
  return v;
})();

function loadCatalogue(): Catalogue {
  return JSON.parse(readFileSync(join(repoDir, 'art/catalogue.json'), 'utf8')) as Catalogue;
}

function previewsDir(): string | null {
  const dir = join(repoDir, 'ui/public/seed/previews');
  return existsSync(dir) ? dir : null;
}

function requireEnv(name: string): string {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set: start the emulators with scripts/emulators and export what it prints`);
  return v;
}

async function setupLocal(): Promise<ContractBackend> {
  const binary = process.env.ORVANTI_CLOUD_HARNESS ?? join(repoDir, 'build/release/bin/orvanti-cloud-harness');
  if (!existsSync(binary)) throw new Error(`the harness binary is missing: ${binary} (build the release preset first)`);
  const work = mkdtempSync(join(tmpdir(), 'orvanti-contract-'));
  const data = join(work, 'data');
  const seed = join(work, 'seed');
  mkdirSync(data);
  mkdirSync(join(seed, 'previews'), { recursive: true });
  cpSync(join(repoDir, 'art/catalogue.json'), join(seed, 'templates.json'));
  const previews = previewsDir();
  if (previews) cpSync(previews, join(seed, 'previews'), { recursive: true });
  const harness: HarnessProcess = startHarness(binary, { ORVANTI_DATA_DIR: data, ORVANTI_SEED_DIR: seed });
  const local = await import('../backends/local/index');
  local.setDefaultTransport(harness.transport);
  return {
    name: 'local',
    config: { apiKey: 'local', projectId: 'orvanti-local' },
    catalogue: loadCatalogue(),
    previewsDir: previews,
    storageRules: true,
    async close() {
      await harness.close();
      rmSync(work, { recursive: true, force: true });
    },
  };
}

async function setupFirebase(): Promise<ContractBackend> {
  const project = process.env.ORVANTI_EMULATOR_PROJECT ?? 'demo-orvanti';
  const auth = requireEnv('ORVANTI_EMULATOR_AUTH');
  const firestore = requireEnv('ORVANTI_EMULATOR_FIRESTORE');
  const storage = process.env.ORVANTI_EMULATOR_STORAGE;
  const [fsHost, fsPort] = firestore.split(':');
  const bucket = `${project}.appspot.com`;
  const catalogue = loadCatalogue();
  const previews = previewsDir();
  const loaderPath = join(repoDir, 'deploy/firebase/seed-templates.mjs');
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  const loader: any = await import(/* @vite-ignore */ loaderPath);
  const target = {
    firestoreBase: `http://${firestore}`,
    storageBase: storage ? `http://${storage}` : '',
    project,
    bucket,
    authorization: 'Bearer owner',
  };
  await loader.seed(catalogue, target, storage ? previews : null);
  const docs = `http://${firestore}/v1/projects/${project}/databases/(default)/documents`;
  const config: Record<string, unknown> = {
    apiKey: 'demo-api-key',
    authDomain: `${project}.firebaseapp.com`,
    projectId: project,
    storageBucket: bucket,
    messagingSenderId: '000000000000',
    appId: '1:000000000000:web:0000000000000000000000',
    emulators: {
      auth: `http://${auth}`,
      firestore: { host: fsHost, port: Number(fsPort) },
      ...(storage ? { storage: { host: storage.split(':')[0], port: Number(storage.split(':')[1]) } } : {}),
    },
  };
  const written = new Set<string>();
  return {
    name: 'firebase',
    config,
    catalogue,
    previewsDir: storage ? previews : null,
    storageRules: false,
    async adminWriteTemplate(id, fields) {
      written.add(id);
      const res = await fetch(`${docs}/templates/${encodeURIComponent(id)}`, {
        method: 'PATCH',
        headers: { Authorization: 'Bearer owner', 'Content-Type': 'application/json' },
        body: JSON.stringify({ fields }),
      });
      if (!res.ok) throw new Error(`template ${id}: HTTP ${res.status} ${await res.text()}`);
    },
    async close() {
      // The extra templates go again, so the next run starts from the
      // catalogue alone.
      for (const id of written) {
        await fetch(`${docs}/templates/${encodeURIComponent(id)}`, { method: 'DELETE', headers: { Authorization: 'Bearer owner' } });
      }
    },
  };
}

export function setupBackend(): Promise<ContractBackend> {
  return backendName === 'local' ? setupLocal() : setupFirebase();
}

/** A fresh address per call, so runs against the same emulators do not collide. */
export function freshEmail(tag: string): string {
  const r = Math.random().toString(36).slice(2, 10);
  return `${tag}.${Date.now().toString(36)}.${r}@example.com`;
}

/** Waits until check() is true (for callbacks that arrive later); fails after a long while. */
export async function until(check: () => boolean, what: string, limitMs = 15000): Promise<void> {
  const end = Date.now() + limitMs;
  while (!check()) {
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}
