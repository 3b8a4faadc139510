import { useState } from 'react';
import { textsFor, type Texts } from '../../utils/Strings';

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

/** Settles the account screens' language: an empty or absent "lang" becomes "en"; any other value stands. */
export function settleLang(): string {
  const stored = readStored();
  if (!stored) {
    writeStored('en');
    return 'en';
  }
  return stored;
}

/** The flag shows the language a click switches to. */
export function flagFor(lang: string): string {
  return lang === 'en' ? '/img/lang/es.png' : '/img/lang/en.png';
}

export interface AccountLanguage {
  lang: string;
  texts: Texts;
  changeLang: () => void;
}

/**
 * The language state of an account screen: settled at the first drawing,
 * logged and re-settled at every drawing, switched only by `changeLang`.
 */
export function useAccountLanguage(): AccountLanguage {
  const [state, setState] = useState(() => {
    const lang = settleLang();
    return { lang, texts: textsFor(lang) };
  });
  console.log('Local lang:', readStored());
  settleLang();

  function changeLang(): void {
    console.log('Lang', state.lang, state.texts);
    const lang = state.lang === 'en' ? 'es' : 'en';
    writeStored(lang);
    setState({ lang, texts: textsFor(lang) });
  }

  return { lang: state.lang, texts: state.texts, changeLang };
}
