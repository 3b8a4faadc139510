// The dashboard is a chunk of its own, away from the entry script that draws
// the account screens. It is fetched as early as it is likely to be needed:
// at once when the last run ended signed in (a remembered sign-in opens it),
// and as soon as a sign-in or sign-up is sent. A chunk that cannot be loaded
// shows what happened instead of an empty window.
import { readStored } from '../../utils/langSetting';

/** localStorage key: present while an account is signed in, so the next start fetches the dashboard at once. */
export const SIGNED_IN_HINT = 'signedInAtExit';

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** Whether the last run ended with an account signed in. */
export function signedInAtExit(): boolean {
  try {
    return storage()?.getItem(SIGNED_IN_HINT) === '1';
  } catch {
    return false;
  }
}

/** Notes whether an account is signed in now, for the next start. */
export function noteSignedIn(signedIn: boolean): void {
  try {
    if (signedIn) storage()?.setItem(SIGNED_IN_HINT, '1');
    else storage()?.removeItem(SIGNED_IN_HINT);
  } catch {
    // Without storage the next start fetches the dashboard when it is asked for.
  }
}

let dashboardLoader: (() => Promise<unknown>) | null = null;

/** Names what fetches the dashboard's chunk (the root does, since only it may import the dashboard). */
export function setDashboardLoader(load: () => Promise<unknown>): void {
  dashboardLoader = load;
}

/** Starts fetching the dashboard's chunk without waiting for it; a failure shows once it is drawn. */
export function preloadDashboard(): void {
  dashboardLoader?.().catch(() => {});
}

const FAILED_TEXTS = {
  en: {
    title: 'The board could not be loaded',
    what: 'A part of Orvanti did not load. None of your data was changed.',
    retry: 'Try again',
  },
  es: {
    title: 'No se ha podido cargar el tablero',
    what: 'Una parte de Orvanti no se ha cargado. Ninguno de tus datos ha cambiado.',
    retry: 'Reintentar',
  },
};

/** What shows in place of a screen whose chunk could not be loaded, in the account screens' language. */
export function ScreenLoadFailed() {
  const texts = readStored() === 'es' ? FAILED_TEXTS.es : FAILED_TEXTS.en;
  return (
    <div id="screenLoadFailed" className="container py-5">
      <h1 className="display-6">{texts.title}</h1>
      <p>{texts.what}</p>
      <button type="button" className="btn btn-primary" onClick={() => window.location.reload()}>
        {texts.retry}
      </button>
    </div>
  );
}
