// The cloud client for the screens. The backend behind it is chosen when the
// program starts (cloud/start.ts installs it before the first drawing): the
// embedded backend of the native host (backends/local, the default), or the
// Firebase web SDK (backends/firebase, a chunk of its own that only that
// choice loads). Screens import this module only, never a backend, and cannot
// tell the two apart.
//
// The types are those of one backend (tsconfig.json's "@cloud-backend": the
// local one; tsconfig.firebase.json checks the same code against the SDK's).
import type * as Backend from '@cloud-backend';
import * as local from './backends/local/index';

/** The module of one backend: every operation the facade hands out. */
export type CloudBackend = typeof Backend;

let current: CloudBackend = local as unknown as CloudBackend;

/** Makes `backend` the one behind the facade. Before the first cloud call. */
export function installCloudBackend(backend: unknown): void {
  current = backend as CloudBackend;
}

/** The backend behind the facade now. */
export function cloudBackend(): CloudBackend {
  return current;
}

// An operation of the backend that is current when it is called.
function op<K extends keyof CloudBackend>(name: K): CloudBackend[K] {
  return ((...args: unknown[]) => (current[name] as (...a: unknown[]) => unknown)(...args)) as CloudBackend[K];
}

// A class of the current backend: its static members and instanceof.
function cls<K extends keyof CloudBackend>(name: K): CloudBackend[K] {
  return new Proxy(function () {} as object, {
    get: (_target, key) => {
      const real = current[name] as unknown as Record<PropertyKey, unknown>;
      const value = real[key];
      return typeof value === 'function' ? (value as (...a: unknown[]) => unknown).bind(real) : value;
    },
    construct: (_target, args) => Reflect.construct(current[name] as unknown as new (...a: unknown[]) => object, args),
  }) as CloudBackend[K];
}

export const initializeApp = op('initializeApp');
export const getAuth = op('getAuth');
export const onAuthStateChanged = op('onAuthStateChanged');
export const signInWithEmailAndPassword = op('signInWithEmailAndPassword');
export const createUserWithEmailAndPassword = op('createUserWithEmailAndPassword');
export const sendPasswordResetEmail = op('sendPasswordResetEmail');
export const signOut = op('signOut');
export const getFirestore = op('getFirestore');
export const doc = op('doc');
export const collection = op('collection');
export const getDoc = op('getDoc');
export const setDoc = op('setDoc');
export const updateDoc = op('updateDoc');
export const deleteDoc = op('deleteDoc');
export const writeBatch = op('writeBatch');
export const query = op('query');
export const where = op('where');
export const orderBy = op('orderBy');
export const onSnapshot = op('onSnapshot');
export const getStorage = op('getStorage');
export const ref = op('ref');
export const getDownloadURL = op('getDownloadURL');
export const getBytes = op('getBytes');
export const uploadString = op('uploadString');
export const Timestamp = cls('Timestamp');
export type Timestamp = Backend.Timestamp;
export const FirebaseError = cls('FirebaseError');
export type FirebaseError = Backend.FirebaseError;

export type {
  FirebaseApp,
  FirebaseOptions,
  Auth,
  User,
  UserCredential,
  Firestore,
  DocumentData,
  DocumentReference,
  CollectionReference,
  Query,
  DocumentSnapshot,
  WriteBatch,
  QueryDocumentSnapshot,
  QuerySnapshot,
  Unsubscribe,
  FirebaseStorage,
  StorageReference,
  UploadResult,
} from '@cloud-backend';
