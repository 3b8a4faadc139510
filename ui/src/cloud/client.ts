// The cloud client every screen uses: the app made from the deployment's
// configuration and its auth, store and storage instances. Each accessor
// returns the same instance on every call (the client library keeps one per
// app), so screens take them where they need them instead of repeating the
// configuration.
import {
  getAuth,
  getFirestore,
  getStorage,
  initializeApp,
  type Auth,
  type FirebaseApp,
  type Firestore,
  type FirebaseStorage,
} from './facade';
import { firebaseConfig } from '../configs/firebaseConfig';

/** The app of this interface's cloud configuration. */
export function cloudApp(): FirebaseApp {
  return initializeApp(firebaseConfig);
}

/** The authentication instance of the app. */
export function cloudAuth(): Auth {
  return getAuth(cloudApp());
}

/** The document store of the app. */
export function cloudDb(): Firestore {
  return getFirestore(cloudApp());
}

/** The object storage of the app (avatars, template previews). */
export function cloudStorage(): FirebaseStorage {
  return getStorage(cloudApp());
}
