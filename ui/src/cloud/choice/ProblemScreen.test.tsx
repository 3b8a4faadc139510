import { render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import ProblemScreen from './ProblemScreen';

beforeEach(() => localStorage.clear());

describe('ProblemScreen', () => {
  it.each([
    ['en', 'missing-field', 'apiKey', 'apiKey is missing.', 'Nothing was changed'],
    [
      'es',
      'bad-address',
      'emulators.auth',
      'emulators.auth no es una dirección de la forma host:puerto.',
      'No se ha cambiado nada',
    ],
    ['', 'not-json', '', 'The file is not JSON.', 'Nothing was changed'],
    ['en', 'a code from a newer host', '', 'The program did not say which cloud to use.', 'Nothing was changed'],
  ])('in "%s": %s', (lang, code, field, what, unchanged) => {
    if (lang) localStorage.setItem('lang', lang);
    render(<ProblemScreen file="/home/u/.config/orvanti/firebase.json" problem={{ code, field }} />);
    expect(document.getElementById('cloudProblemFile')?.textContent).toContain('/home/u/.config/orvanti/firebase.json');
    expect(document.getElementById('cloudProblemWhat')?.textContent).toBe(what);
    expect(screen.getByText(new RegExp(unchanged))).toBeTruthy();
    expect(localStorage.getItem('lang')).toBe(lang || null);
  });
});
