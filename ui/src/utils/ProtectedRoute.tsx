import type { ComponentType } from 'react';
import { Navigate } from 'react-router-dom';
import { useSignedIn } from '../state/hooks';

/** Shows `component` with a session marker; without one goes to "/", replacing the history entry. */
export default function ProtectedRoute({ component: Component }: { component: ComponentType }) {
  const signedIn = useSignedIn();
  return signedIn ? <Component /> : <Navigate to="/" replace />;
}
