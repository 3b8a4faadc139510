import { getAuth, initializeApp, signOut } from '../../cloud/facade';
import { firebaseConfig } from '../../configs/firebaseConfig';
import './dashboard.css';

/** The signed-in screen at "/". A placeholder until the board is built: it offers sign-out only. */
export default function Secret() {
  function handleSignOut(): void {
    signOut(getAuth(initializeApp(firebaseConfig))).catch((err: { code?: string; message?: string }) =>
      console.log('Error', err.code, err.message),
    );
  }

  return (
    <div id="content" className="d-flex align-items-center justify-content-center">
      <button id="btnLogOut" type="button" className="btn btn-primary text-uppercase" onClick={handleSignOut}>
        Log Out
      </button>
    </div>
  );
}
