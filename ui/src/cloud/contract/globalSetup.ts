// Once per run against the emulators: empty the Firestore emulator's
// database, load the contract catalogue's documents with the deployment's
// seed loader (and preview pictures when the Storage emulator runs), and open
// one throwaway listen stream, since the first one against a fresh emulator
// sometimes fails from Node.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deleteApp, initializeApp } from 'firebase/app';
import { connectFirestoreEmulator, doc, getFirestore, onSnapshot } from 'firebase/firestore';
import { contractSeedText, repoDir, writeContractSeed, type TemplateSeed } from './catalogue';
import { requireEmulatorEnv } from './emulator-env';

interface SeedTarget {
  firestoreBase: string;
  storageBase: string;
  project: string;
  bucket: string;
  authorization: string;
}

interface SeedLoader {
  readSeed(text: string): TemplateSeed;
  seed(
    templates: TemplateSeed,
    target: SeedTarget,
    previewsDir: string | null,
  ): Promise<{ documents: number; objects: number }>;
}

async function warmUp(project: string, firestore: string): Promise<void> {
  const [host, port] = firestore.split(':');
  for (let attempt = 1; ; attempt++) {
    const app = initializeApp({ apiKey: 'demo-api-key', projectId: project }, `warm-up-${attempt}`);
    const db = getFirestore(app);
    connectFirestoreEmulator(db, host, Number(port));
    // Signed out, the read is refused; the answer (either way) shows the stream works.
    const answered = await new Promise<boolean>((resolve) => {
      const timer = setTimeout(() => resolve(false), 10000);
      const stop = onSnapshot(
        doc(db, 'templates', '0'),
        () => {
          clearTimeout(timer);
          stop();
          resolve(true);
        },
        () => {
          clearTimeout(timer);
          resolve(true);
        },
      );
    });
    await deleteApp(app);
    if (answered) return;
    if (attempt === 3) throw new Error(`the Firestore emulator at ${firestore} does not answer listen streams`);
  }
}

export default async function setup(): Promise<void> {
  if ((process.env.ORVANTI_CONTRACT_BACKEND ?? 'local') !== 'firebase') return;
  const project = process.env.ORVANTI_EMULATOR_PROJECT ?? 'demo-orvanti';
  const firestore = requireEmulatorEnv('ORVANTI_EMULATOR_FIRESTORE');
  requireEmulatorEnv('ORVANTI_EMULATOR_AUTH');
  const storage = process.env.ORVANTI_EMULATOR_STORAGE ?? '';

  const wiped = await fetch(`http://${firestore}/emulator/v1/projects/${project}/databases/(default)/documents`, {
    method: 'DELETE',
  });
  if (!wiped.ok) throw new Error(`could not empty the Firestore emulator: HTTP ${wiped.status}`);

  const work = mkdtempSync(join(tmpdir(), 'orvanti-contract-seed-'));
  try {
    writeContractSeed(work);
    const loader = (await import(/* @vite-ignore */ join(repoDir, 'deploy/firebase/seed-templates.mjs'))) as SeedLoader;
    await loader.seed(
      loader.readSeed(contractSeedText()),
      {
        firestoreBase: `http://${firestore}`,
        storageBase: storage ? `http://${storage}` : '',
        project,
        bucket: `${project}.appspot.com`,
        authorization: 'Bearer owner',
      },
      storage ? join(work, 'previews') : null,
    );
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  await warmUp(project, firestore);
}
