// Apps: `initializeApp` gives one client per name; an equal configuration
// under the same name gives the same app back.
import { backendSessionMemory, Client, noSessionMemory, type SessionMemory } from './client';
import { FirebaseError } from './errors';
import { hostBridgeTransport, type Transport } from './transport';

export interface FirebaseOptions {
  apiKey?: string;
  authDomain?: string;
  databaseURL?: string;
  projectId?: string;
  storageBucket?: string;
  messagingSenderId?: string;
  appId?: string;
  measurementId?: string;
}

export interface FirebaseAppSettings {
  name?: string;
  automaticDataCollectionEnabled?: boolean;
}

export interface FirebaseApp {
  readonly name: string;
  readonly options: FirebaseOptions;
  automaticDataCollectionEnabled: boolean;
}

const DEFAULT_NAME = '[DEFAULT]';

class LocalApp implements FirebaseApp {
  automaticDataCollectionEnabled = false;
  readonly _client: Client;
  constructor(
    readonly name: string,
    readonly options: FirebaseOptions,
    transport: Transport,
    sessionMemory: SessionMemory,
  ) {
    this._client = new Client(transport, sessionMemory);
  }
}

const apps = new Map<string, LocalApp>();
let defaultTransport: Transport = hostBridgeTransport;
/**
 * In a page (the app) the backend remembers the sign-in; the key names where
 * earlier versions kept it in localStorage. Outside a page (Node, tests over
 * the harness, where each client is another machine) nothing is remembered
 * unless a test sets a memory.
 */
let sessionMemoryFactory: (app: { name: string; options: FirebaseOptions }) => SessionMemory = ({ name, options }) =>
  typeof window === 'undefined'
    ? noSessionMemory
    : backendSessionMemory(`orvanti:authUser:${options.apiKey ?? ''}:${name}`);

/**
 * Sets the transport that apps initialised from now on speak over (tests use
 * a child process running the harness binary). The app uses the host bridge.
 */
export function setDefaultTransport(transport: Transport): void {
  defaultTransport = transport;
}

/** Sets how apps initialised from now on remember their sign-in (tests). */
export function setSessionMemoryFactory(
  factory: (app: { name: string; options: FirebaseOptions }) => SessionMemory,
): void {
  sessionMemoryFactory = factory;
}

function sameOptions(a: FirebaseOptions, b: FirebaseOptions): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const k of keys) if ((a as Record<string, unknown>)[k] !== (b as Record<string, unknown>)[k]) return false;
  return true;
}

export function initializeApp(options: FirebaseOptions, nameOrSettings?: string | FirebaseAppSettings): FirebaseApp {
  const settings = typeof nameOrSettings === 'string' ? { name: nameOrSettings } : (nameOrSettings ?? {});
  const name = settings.name ?? DEFAULT_NAME;
  if (typeof options !== 'object' || options === null) {
    throw new FirebaseError(
      'app/invalid-app-argument',
      'Firebase: The app options must be an object (app/invalid-app-argument).',
    );
  }
  const existing = apps.get(name);
  if (existing) {
    if (sameOptions(existing.options, options)) return existing;
    throw new FirebaseError(
      'app/duplicate-app',
      `Firebase: Firebase App named '${name}' already exists with different options or config (app/duplicate-app).`,
    );
  }
  const frozen = Object.freeze({ ...options });
  const app = new LocalApp(name, frozen, defaultTransport, sessionMemoryFactory({ name, options: frozen }));
  app.automaticDataCollectionEnabled = settings.automaticDataCollectionEnabled ?? false;
  apps.set(name, app);
  return app;
}

export function getApp(name: string = DEFAULT_NAME): FirebaseApp {
  const app = apps.get(name);
  if (!app) {
    throw new FirebaseError(
      'app/no-app',
      `Firebase: No Firebase App '${name}' has been created - call initializeApp() first (app/no-app).`,
    );
  }
  return app;
}

export function getApps(): FirebaseApp[] {
  return [...apps.values()];
}

/** Forgets the app; a later initializeApp under its name makes a new client. */
export async function deleteApp(app: FirebaseApp): Promise<void> {
  if (apps.get(app.name) === app) apps.delete(app.name);
}

/** The client behind an app (for the auth, store and storage modules). */
export function clientOf(app: FirebaseApp | undefined): Client {
  const resolved = (app ?? getApp()) as LocalApp;
  if (!(resolved instanceof LocalApp)) {
    throw new FirebaseError(
      'app/invalid-app-argument',
      'Firebase: Not an app of this client (app/invalid-app-argument).',
    );
  }
  return resolved._client;
}
