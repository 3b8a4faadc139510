// The cloud client for the screens. The backend behind it is chosen when the
// interface is built (vite.config.ts resolves "@cloud-backend"): the Firebase
// web SDK when the deployment settings carry a Firebase configuration, else
// the local backend, the embedded backend of the native host. Screens import
// this module only, never a backend.
export {
  initializeApp,
  getAuth,
  onAuthStateChanged,
  signInWithEmailAndPassword,
  createUserWithEmailAndPassword,
  sendPasswordResetEmail,
  signOut,
  getFirestore,
  doc,
  collection,
  getDoc,
  setDoc,
  deleteDoc,
  query,
  where,
  orderBy,
  onSnapshot,
  getStorage,
  ref,
  getDownloadURL,
  uploadString,
  Timestamp,
  FirebaseError,
} from '@cloud-backend';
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
  QueryDocumentSnapshot,
  QuerySnapshot,
  Unsubscribe,
  FirebaseStorage,
  StorageReference,
  UploadResult,
} from '@cloud-backend';
