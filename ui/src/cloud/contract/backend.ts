// Which backend the contract cases run against, and how to reach it:
// ORVANTI_CONTRACT_BACKEND=local starts the harness binary on a fresh data
// directory seeded with the contract catalogue; =firebase uses the emulators
// named by ORVANTI_EMULATOR_AUTH / _FIRESTORE / _STORAGE (what
// deploy/firebase/emulators.mjs prints), seeded with the same catalogue by
// the deployment's seed loader (globalSetup.ts, once per run).
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { resolveObjectURL } from 'node:buffer';
import { initializeApp, installCloudBackend, type FirebaseApp } from '../facade';
import { repoDir, writeContractSeed } from './catalogue';
import { emulatorConfig } from './emulator-env';
import { startHarness, type HarnessProcess } from './harness-transport';

export type BackendName = 'local' | 'firebase';

export interface ContractBackend {
  name: BackendName;
  /** The deployment configuration handed to initializeApp. */
  config: Record<string, unknown>;
  /** The app every case file starts from (the default app). */
  app: FirebaseApp;
  /**
   * Another client of the same data, as a second machine would be: for the
   * local backend a second harness process on the same data directory.
   */
  secondApp(name: string): Promise<FirebaseApp>;
  /**
   * Whether the storage rules are enforced. The Storage emulator runs with
   * allow-all here (its rules runtime cannot be installed on this machine).
   */
  storageRules: boolean;
  /** What the backend's processes wrote to their logs so far (local only; empty for the emulators). */
  logs(): string;
  close(): Promise<void>;
}

export const backendName: BackendName = (() => {
  const v = process.env.ORVANTI_CONTRACT_BACKEND ?? 'local';
  if (v !== 'local' && v !== 'firebase')
    throw new Error(`ORVANTI_CONTRACT_BACKEND must be local or firebase, not ${v}`);
  return v;
})();

/**
 * The local backend on a data directory of its own (one harness process).
 * `appName` names its app; without one it is the default app. The local
 * backend becomes the one behind the facade.
 */
export async function startLocalBackend(appName?: string): Promise<ContractBackend> {
  const binary = process.env.ORVANTI_CLOUD_HARNESS ?? join(repoDir, 'build/release/bin/orvanti-cloud-harness');
  const work = mkdtempSync(join(tmpdir(), 'orvanti-contract-'));
  const data = join(work, 'data');
  const seed = join(work, 'seed');
  mkdirSync(data);
  writeContractSeed(seed);
  const env = { ORVANTI_DATA_DIR: data, ORVANTI_SEED_DIR: seed };
  const harnesses: HarnessProcess[] = [];
  const start = async () => {
    const h = startHarness(binary, env);
    harnesses.push(h);
    await h.started;
    return h;
  };
  let first: HarnessProcess;
  try {
    first = await start();
  } catch (e) {
    // A harness that did start but did not answer still has to go.
    for (const h of harnesses) await h.close();
    rmSync(work, { recursive: true, force: true });
    throw e;
  }
  const local = await import('../backends/local/index');
  installCloudBackend(local);
  local.setDefaultTransport(first.transport);
  const config = { apiKey: 'local', projectId: 'orvanti-local', storageBucket: 'orvanti-local' };
  const app = appName === undefined ? initializeApp(config) : initializeApp(config, appName);
  return {
    name: 'local',
    config,
    app,
    storageRules: true,
    logs: () => harnesses.map((h) => h.stderr()).join('\n'),
    async secondApp(name) {
      const h = await start();
      local.setDefaultTransport(h.transport);
      try {
        return initializeApp(config, name);
      } finally {
        local.setDefaultTransport(first.transport);
      }
    },
    async close() {
      for (const h of harnesses) await h.close();
      rmSync(work, { recursive: true, force: true });
    },
  };
}

async function setupFirebase(): Promise<ContractBackend> {
  const firebase = await import('../backends/firebase/index');
  installCloudBackend(firebase);
  const config = emulatorConfig();
  const app = initializeApp(config);
  const apps = [app];
  return {
    name: 'firebase',
    config,
    app,
    storageRules: false,
    logs: () => '',
    secondApp(name) {
      const second = initializeApp(config, name);
      apps.push(second);
      return Promise.resolve(second);
    },
    async close() {
      for (const a of apps) await firebase.deleteApp(a as Parameters<typeof firebase.deleteApp>[0]);
    },
  };
}

export function setupBackend(): Promise<ContractBackend> {
  return backendName === 'local' ? startLocalBackend() : setupFirebase();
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

/** The code and message of a call that must fail. */
export async function failure(p: Promise<unknown>): Promise<{ code: string; message: string }> {
  try {
    await p;
  } catch (e) {
    const err = e as { code?: unknown; message?: unknown };
    return { code: String(err.code), message: String(err.message) };
  }
  throw new Error('expected the call to fail');
}

/** The bytes behind a download address: a blob: address of this process, or an http one. */
export async function fetchBytes(url: string): Promise<Buffer> {
  if (url.startsWith('blob:')) {
    const blob = resolveObjectURL(url);
    if (!blob) throw new Error(`no object behind ${url}`);
    return Buffer.from(await blob.arrayBuffer());
  }
  const res = await fetch(url);
  if (!res.ok) throw new Error(`GET ${url}: HTTP ${res.status}`);
  return Buffer.from(await res.arrayBuffer());
}
