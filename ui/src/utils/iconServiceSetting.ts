// The local setting "iconService": whether a website whose own icon could not
// be found may be looked up with the online favicon service. Off unless the
// user turned it on on this machine.

const ICON_SERVICE_KEY = 'iconService';

/** True only when the user turned the switch on. */
export function iconServiceAllowed(): boolean {
  try {
    return localStorage.getItem(ICON_SERVICE_KEY) === 'on';
  } catch {
    return false;
  }
}

/** Stores the switch; storage that refuses it is not an error. */
export function allowIconService(on: boolean): void {
  try {
    if (on) localStorage.setItem(ICON_SERVICE_KEY, 'on');
    else localStorage.removeItem(ICON_SERVICE_KEY);
  } catch {
    // Without durable storage the switch stays as it was.
  }
}
