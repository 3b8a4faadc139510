// The Firebase backend: the modular Firebase SDK's own functions under their
// own names. The only addition is the emulator hook: when the deployment
// configuration carries an `emulators` member, every Auth, Firestore and
// Storage instance of that app is connected to the emulators once, before it
// is handed out. Everything else is the SDK unchanged.
import {
  deleteApp as sdkDeleteApp,
  initializeApp as sdkInitializeApp,
  getApp,
  type FirebaseApp,
  type FirebaseAppSettings,
  type FirebaseOptions,
} from 'firebase/app';
import { connectAuthEmulator, getAuth as sdkGetAuth, type Auth } from 'firebase/auth';
import { connectFirestoreEmulator, getFirestore as sdkGetFirestore } from 'firebase/firestore';
import type { Firestore } from 'firebase/firestore';
import { connectStorageEmulator, getStorage as sdkGetStorage, type FirebaseStorage } from 'firebase/storage';

/** Where the emulators listen, as written in the deployment configuration. */
export interface EmulatorSettings {
  /** Base address of the Auth emulator, e.g. "http://127.0.0.1:9099". */
  auth?: string;
  firestore?: { host: string; port: number };
  storage?: { host: string; port: number };
}

/** The web configuration, optionally with the emulator addresses. */
export type DeploymentConfig = FirebaseOptions & { emulators?: EmulatorSettings };

const emulatorsOf = new WeakMap<FirebaseApp, EmulatorSettings>();
const connected = new WeakSet<object>();

function checkEndpoint(what: string, e: { host: string; port: number } | undefined) {
  if (!e) return undefined;
  if (typeof e.host !== 'string' || !e.host || !Number.isInteger(e.port) || e.port <= 0 || e.port > 65535) {
    throw new Error(`emulators.${what} must be {"host": string, "port": 1..65535}`);
  }
  return { host: e.host, port: e.port };
}

/**
 * Same as the SDK's `initializeApp`; a later call with an equal record returns
 * the same app. An `emulators` member is taken out of the options the SDK
 * sees and applied when the services of this app are first requested.
 */
export function initializeApp(config: DeploymentConfig, nameOrSettings?: string | FirebaseAppSettings): FirebaseApp {
  const { emulators, ...options } = config;
  const app =
    typeof nameOrSettings === 'string'
      ? sdkInitializeApp(options, nameOrSettings)
      : sdkInitializeApp(options, nameOrSettings);
  if (emulators && !emulatorsOf.has(app)) {
    if (emulators.auth !== undefined && typeof emulators.auth !== 'string') {
      throw new Error('emulators.auth must be the emulator base address, e.g. "http://127.0.0.1:9099"');
    }
    emulatorsOf.set(app, {
      auth: emulators.auth,
      firestore: checkEndpoint('firestore', emulators.firestore),
      storage: checkEndpoint('storage', emulators.storage),
    });
  }
  return app;
}

export function deleteApp(app: FirebaseApp): Promise<void> {
  emulatorsOf.delete(app);
  return sdkDeleteApp(app);
}

function once<T extends object>(instance: T, connect: (instance: T) => void): T {
  if (!connected.has(instance)) {
    connected.add(instance);
    connect(instance);
  }
  return instance;
}

export function getAuth(app: FirebaseApp = getApp()): Auth {
  const auth = sdkGetAuth(app);
  const url = emulatorsOf.get(app)?.auth;
  return url ? once(auth, (a) => connectAuthEmulator(a, url, { disableWarnings: true })) : auth;
}

export function getFirestore(app: FirebaseApp = getApp()): Firestore {
  const db = sdkGetFirestore(app);
  const e = emulatorsOf.get(app)?.firestore;
  return e ? once(db, (d) => connectFirestoreEmulator(d, e.host, e.port)) : db;
}

export function getStorage(app: FirebaseApp = getApp(), bucketUrl?: string): FirebaseStorage {
  const storage = sdkGetStorage(app, bucketUrl);
  const e = emulatorsOf.get(app)?.storage;
  return e ? once(storage, (s) => connectStorageEmulator(s, e.host, e.port)) : storage;
}

// Everything else is the SDK's own. A name this module declares above takes
// the place of the SDK's; a name two SDK modules both export is named here.
export * from 'firebase/app';
export * from 'firebase/auth';
export * from 'firebase/firestore';
export * from 'firebase/storage';
export { setLogLevel } from 'firebase/app';
export type { Unsubscribe } from 'firebase/firestore';
export type { TaskState } from 'firebase/storage';
