// The local setting "lang": the account screens' language, which the
// dashboard empties when it opens and reads for a starting user document.

const LANG_KEY = 'lang';

/** The stored "lang" entry, or null when absent or unreadable. */
export function readStored(): string | null {
  try {
    return localStorage.getItem(LANG_KEY);
  } catch {
    return null;
  }
}

/** Writes the "lang" entry; storage that refuses it is not an error. */
export function writeStored(value: string): void {
  try {
    localStorage.setItem(LANG_KEY, value);
  } catch {
    // Without durable storage the choice lasts for this screen only.
  }
}
