import type { FirebaseOptions } from '../cloud/facade';

/**
 * The record the local backend is opened with. It names no cloud project: the
 * embedded backend of the native host stands behind it.
 */
const LOCAL_CONFIG: FirebaseOptions = Object.freeze({
  apiKey: 'orvanti-local-embedded-backend',
  authDomain: 'localhost',
  projectId: 'orvanti-local',
  storageBucket: 'orvanti-local',
  messagingSenderId: '000000000000',
  appId: '1:000000000000:web:local',
});

/** The cloud configuration compiled into this build (a deployment setting). */
export const firebaseConfig: FirebaseOptions = __ORVANTI_FIREBASE_CONFIG__ ?? LOCAL_CONFIG;
