import { useState } from 'react';
import { readStored, writeStored } from '../../utils/langSetting';
import { textsFor, type Texts } from '../../utils/Strings';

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
