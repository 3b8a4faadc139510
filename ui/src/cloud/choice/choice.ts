// The cloud choice as the host hands it to the page: a small JSON document of
// the app's own scheme, read before the interface starts. The host read it
// from the user's configuration file (or found none); this module turns its
// answer into the backend to install and the record to open it with.
import type { DeploymentConfig, EmulatorSettings } from '../backends/firebase/index';

/** Where the host answers the choice. */
export const CHOICE_DOCUMENT = '/cloud-choice.json';

/** What is wrong with a configuration; `code` selects the text, `field` fills it. */
export interface ChoiceProblem {
  code: string;
  field: string;
}

export type CloudChoice =
  /** The embedded backend of the host. */
  | { backend: 'local' }
  /** A Firebase project; `file` is null for the configuration built in. */
  | { backend: 'firebase'; config: DeploymentConfig; file: string | null }
  /** A configuration that cannot be used: the program stops at its screen. */
  | { backend: 'unusable'; file: string; problem: ChoiceProblem };

type Json = Record<string, unknown>;

function isObject(v: unknown): v is Json {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function splitHostPort(text: string): { host: string; port: number } {
  const i = text.lastIndexOf(':');
  return { host: text.slice(0, i).replace(/^\[(.*)\]$/, '$1'), port: Number(text.slice(i + 1)) };
}

/**
 * The configuration as the Firebase backend takes it. A user's file names the
 * emulators as "host:port" texts (the host checked them); the configuration
 * built in may already carry the backend's own form, which passes unchanged.
 */
export function deploymentConfig(config: Json): DeploymentConfig {
  const { emulators, ...rest } = config;
  if (!isObject(emulators)) return rest as DeploymentConfig;
  const out: EmulatorSettings = {};
  const { auth, firestore, storage } = emulators;
  if (typeof auth === 'string') out.auth = /^https?:\/\//.test(auth) ? auth : `http://${auth}`;
  if (typeof firestore === 'string') out.firestore = splitHostPort(firestore);
  else if (isObject(firestore)) out.firestore = firestore as EmulatorSettings['firestore'];
  if (typeof storage === 'string') out.storage = splitHostPort(storage);
  else if (isObject(storage)) out.storage = storage as EmulatorSettings['storage'];
  return { ...(rest as DeploymentConfig), emulators: out };
}

/**
 * The choice from the host's answer (`document`, null when there was none
 * that could be read) and the configuration this interface was built with
 * (`builtIn`, null for none). No file means the built-in choice; an answer
 * that cannot be read is unusable, never the embedded backend: the user would
 * believe their board syncs when it does not.
 */
export function choiceFrom(document: unknown, builtIn: Json | null): CloudChoice {
  if (!isObject(document)) return { backend: 'unusable', file: '', problem: { code: 'no-choice', field: '' } };
  switch (document.backend) {
    case 'builtin':
      return builtIn ? { backend: 'firebase', config: deploymentConfig(builtIn), file: null } : { backend: 'local' };
    case 'firebase':
      if (isObject(document.config) && typeof document.file === 'string') {
        return { backend: 'firebase', config: deploymentConfig(document.config), file: document.file };
      }
      break;
    case 'unusable': {
      const p = isObject(document.problem) ? document.problem : {};
      return {
        backend: 'unusable',
        file: typeof document.file === 'string' ? document.file : '',
        problem: {
          code: typeof p.code === 'string' ? p.code : 'no-choice',
          field: typeof p.field === 'string' ? p.field : '',
        },
      };
    }
  }
  return { backend: 'unusable', file: '', problem: { code: 'no-choice', field: '' } };
}

/** The host's answer, or null when there is none that parses. */
export async function fetchChoiceDocument(fetchImpl: typeof fetch = fetch): Promise<unknown> {
  try {
    const res = await fetchImpl(CHOICE_DOCUMENT, { cache: 'no-store' });
    if (!res.ok) return null;
    return (await res.json()) as unknown;
  } catch {
    return null;
  }
}
