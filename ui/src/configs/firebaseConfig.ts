import type { FirebaseOptions } from '../cloud/facade';

/**
 * The record the local backend is opened with. It names no cloud project: the
 * embedded backend of the native host stands behind it.
 */
export const LOCAL_CONFIG: FirebaseOptions = Object.freeze({
  apiKey: 'orvanti-local-embedded-backend',
  authDomain: 'localhost',
  projectId: 'orvanti-local',
  storageBucket: 'orvanti-local',
  messagingSenderId: '000000000000',
  appId: '1:000000000000:web:local',
});

/**
 * The cloud configuration every screen opens the client with: the local
 * backend's record until the start (cloud/choice/start.ts) makes the chosen
 * Firebase project's the one, before the first drawing.
 */
export let firebaseConfig: FirebaseOptions = LOCAL_CONFIG;

/** Makes `config` the record of this run. Before the first drawing only. */
export function setCloudConfig(config: FirebaseOptions): void {
  firebaseConfig = Object.freeze({ ...config });
}
