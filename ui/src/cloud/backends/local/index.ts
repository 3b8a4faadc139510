// The local backend: the cloud client's operations over the embedded backend
// of the native host. Names and shapes follow the Firebase modular SDK, so the
// facade can re-export either backend.
export { initializeApp, getApp, getApps, deleteApp } from './app';
export type { FirebaseApp, FirebaseOptions, FirebaseAppSettings } from './app';
export {
  getAuth,
  onAuthStateChanged,
  signInWithEmailAndPassword,
  createUserWithEmailAndPassword,
  sendPasswordResetEmail,
  signOut,
} from './auth';
export type { Auth, User, UserCredential, ActionCodeSettings } from './auth';
export {
  getFirestore,
  doc,
  collection,
  getDoc,
  setDoc,
  updateDoc,
  deleteDoc,
  query,
  where,
  orderBy,
  onSnapshot,
  Firestore,
  Query,
  CollectionReference,
  DocumentReference,
  DocumentSnapshot,
  QueryDocumentSnapshot,
  QuerySnapshot,
  FirestoreError,
} from './firestore';
export type {
  DocumentData,
  SetOptions,
  Unsubscribe,
  WhereFilterOp,
  OrderByDirection,
  QueryConstraint,
  QueryFieldFilterConstraint,
  QueryOrderByConstraint,
} from './firestore';
export {
  getStorage,
  ref,
  getDownloadURL,
  uploadString,
  StringFormat,
  FirebaseStorage,
  StorageReference,
} from './storage';
export type { UploadResult, UploadMetadata, FullMetadata } from './storage';
export { Timestamp } from './timestamp';
export { FirebaseError } from './errors';

// Local-only: how tests connect the client to the harness binary.
export { setDefaultTransport, setSessionMemoryFactory } from './app';
export { backendSessionMemory, noSessionMemory } from './client';
export type { SessionMemory } from './client';
export type { Transport } from './transport';
