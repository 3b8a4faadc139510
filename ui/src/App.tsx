import 'bootstrap/dist/js/bootstrap.bundle.min.js';
import { useEffect, type ReactNode } from 'react';
import { BrowserRouter, useLocation } from 'react-router-dom';
import { getAuth, initializeApp, onAuthStateChanged } from './cloud/facade';
import { firebaseConfig } from './configs/firebaseConfig';
import Login from './pages/auth/Login';
import Register from './pages/auth/Register';
import Reset from './pages/auth/Reset';
import Secret from './pages/protected/Secret';
import { saveUser } from './state/authSlice';
import { useAppDispatch, useSignedIn } from './state/hooks';
import ProtectedRoute from './utils/ProtectedRoute';

interface RouteRow {
  path: string;
  show: (signedIn: boolean) => ReactNode;
}

/** The route table: exact paths, first match wins; any other path shows nothing. */
export const routes: RouteRow[] = [
  { path: '/', show: (signedIn) => (signedIn ? <ProtectedRoute component={Secret} /> : <Login />) },
  { path: '/register', show: () => <Register /> },
  { path: '/reset', show: () => <Reset /> },
  { path: '/protected', show: () => <ProtectedRoute component={Secret} /> },
];

function RouteTable({ signedIn }: { signedIn: boolean }) {
  const { pathname } = useLocation();
  const row = routes.find((r) => r.path === pathname);
  return <>{row ? row.show(signedIn) : null}</>;
}

/** The root: opens the cloud client, follows the signed-in account and draws the screen for the path. */
export default function App() {
  const auth = getAuth(initializeApp(firebaseConfig));
  const signedIn = useSignedIn();
  const dispatch = useAppDispatch();

  useEffect(() => {
    // Registered after the first drawing only; stays for the life of the interface.
    return onAuthStateChanged(auth, (user) => {
      dispatch(saveUser(user ? user.refreshToken : undefined));
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <BrowserRouter>
      <RouteTable signedIn={signedIn} />
    </BrowserRouter>
  );
}
