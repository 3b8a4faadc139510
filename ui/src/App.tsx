import { useEffect, useState, type ReactNode } from 'react';
import { BrowserRouter, useLocation } from 'react-router-dom';
import { getAuth, initializeApp, onAuthStateChanged } from './cloud/facade';
import { firebaseConfig } from './configs/firebaseConfig';
import Login from './pages/auth/Login';
import Register from './pages/auth/Register';
import Reset from './pages/auth/Reset';
import {
  noteSignedIn,
  preloadDashboard,
  ScreenLoadFailed,
  setDashboardLoader,
  signedInAtExit,
} from './pages/auth/nextScreen';
import { saveUser } from './state/authSlice';
import { useAppDispatch, useSignedIn } from './state/hooks';
import ProtectedRoute from './utils/ProtectedRoute';

type DashboardChunk = typeof import('./dashboardChunk');
let dashboardChunk: DashboardChunk | null = null;
let loadingDashboard: Promise<DashboardChunk> | null = null;

/** Fetches the dashboard's chunk once (later calls share it); a failed fetch is forgotten, so a later call tries again. */
export function loadDashboard(): Promise<DashboardChunk> {
  loadingDashboard ??= import('./dashboardChunk').then(
    (chunk) => {
      performance.mark('dashboard chunk in');
      return (dashboardChunk = chunk);
    },
    (err: unknown) => {
      loadingDashboard = null;
      throw err;
    },
  );
  return loadingDashboard;
}

setDashboardLoader(loadDashboard);
// A remembered sign-in opens the dashboard: its chunk is fetched while the cloud starts.
if (signedInAtExit()) preloadDashboard();

/**
 * The dashboard: drawn at once when its chunk is in, else nothing until it
 * arrives; a chunk that cannot be loaded shows what happened.
 */
function Dashboard() {
  const [chunk, setChunk] = useState(dashboardChunk);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    if (chunk !== null) return undefined;
    let live = true;
    loadDashboard().then(
      (loaded) => {
        if (live) setChunk(loaded);
      },
      (err: unknown) => {
        console.log('Error', 'the dashboard could not be loaded', err instanceof Error ? err.message : String(err));
        if (live) setFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, [chunk]);
  if (failed) return <ScreenLoadFailed />;
  return chunk === null ? null : <chunk.default />;
}

interface RouteRow {
  path: string;
  show: (signedIn: boolean) => ReactNode;
}

/** The route table: exact paths, first match wins; any other path shows nothing. */
export const routes: RouteRow[] = [
  { path: '/', show: (signedIn) => (signedIn ? <ProtectedRoute component={Dashboard} /> : <Login />) },
  { path: '/register', show: () => <Register /> },
  { path: '/reset', show: () => <Reset /> },
  { path: '/protected', show: () => <ProtectedRoute component={Dashboard} /> },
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
      if (performance.getEntriesByName('signed-in state known').length === 0) performance.mark('signed-in state known');
      noteSignedIn(Boolean(user));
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
