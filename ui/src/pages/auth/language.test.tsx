import { fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as fake from '../../test/fakeFacade';
import { byId, renderAppAt } from '../../test/renderApp';
import { Strings } from '../../utils/Strings';
import { settleLang } from './language';

vi.mock('../../cloud/facade', () => import('../../test/fakeFacade'));

let written: string[] = [];

beforeEach(() => {
  fake.resetFake();
  written = fake.recordConsole();
  localStorage.clear();
});

function title(): string | null {
  return screen.getByRole('heading', { level: 3 }).textContent;
}

function flag(): string | null {
  return byId<HTMLImageElement>('langChange').getAttribute('src');
}

function localLangLines(): string[] {
  return written.filter((line) => line.startsWith('["Local lang:"'));
}

describe('settleLang', () => {
  // [stored before (null: absent), language taken, stored after]
  it.each([
    [null, 'en', 'en'],
    ['', 'en', 'en'],
    ['en', 'en', 'en'],
    ['es', 'es', 'es'],
    ['fr', 'fr', 'fr'],
    [' ', ' ', ' '],
  ])('stored %j: takes %j and leaves %j', (before, taken, after) => {
    if (before !== null) localStorage.setItem('lang', before);
    expect(settleLang()).toBe(taken);
    expect(localStorage.getItem('lang')).toBe(after);
  });
});

describe('the account screens’ language', () => {
  // [stored "lang" (null: absent), title shown, flag shown]
  it.each([
    [null, Strings.en.loginTitle, '/img/lang/es.png'],
    ['', Strings.en.loginTitle, '/img/lang/es.png'],
    ['en', Strings.en.loginTitle, '/img/lang/es.png'],
    ['es', Strings.es.loginTitle, '/img/lang/en.png'],
    ['fr', Strings.es.loginTitle, '/img/lang/en.png'],
  ])('stored %j opens with %j and the flag %s', (stored, shownTitle, shownFlag) => {
    if (stored !== null) localStorage.setItem('lang', stored);
    renderAppAt('/');
    expect(title()).toBe(shownTitle);
    expect(flag()).toBe(shownFlag);
    expect(localStorage.getItem('lang')).toBe(stored || 'en');
  });

  it('switches with every click of the flag, storing the choice and redrawing every text at once', () => {
    localStorage.setItem('lang', 'es');
    renderAppAt('/');
    fireEvent.click(byId('langChange'));
    expect(localStorage.getItem('lang')).toBe('en');
    expect(flag()).toBe('/img/lang/es.png');
    expect(title()).toBe(Strings.en.loginTitle);
    expect(byId<HTMLInputElement>('inputEmail').placeholder).toBe(Strings.en.email);
    expect(byId('btnSubmit').textContent).toBe(Strings.en.login);
    expect(screen.getByRole('link', { name: Strings.en.recoverPass })).toBeTruthy();

    fireEvent.click(byId('langChange'));
    expect(localStorage.getItem('lang')).toBe('es');
    expect(flag()).toBe('/img/lang/en.png');
    expect(title()).toBe(Strings.es.loginTitle);
    expect(byId<HTMLInputElement>('inputPassword').placeholder).toBe(Strings.es.password);
  });

  it('treats a stored language other than "en" as Spanish, so a click gives English', () => {
    localStorage.setItem('lang', 'fr');
    renderAppAt('/');
    fireEvent.click(byId('langChange'));
    expect(localStorage.getItem('lang')).toBe('en');
    expect(title()).toBe(Strings.en.loginTitle);
  });

  it('logs "Lang" with the language and texts before a switch', () => {
    renderAppAt('/');
    fireEvent.click(byId('langChange'));
    const langLine = vi.mocked(console.log).mock.calls.find((args) => args[0] === 'Lang');
    expect(langLine).toEqual(['Lang', 'en', Strings.en]);
  });

  it('logs "Local lang:" with the stored value on every drawing, and typing never changes the language', () => {
    localStorage.setItem('lang', 'es');
    renderAppAt('/');
    expect(localLangLines()).toEqual(['["Local lang:","es"]']);
    fireEvent.change(byId('inputEmail'), { target: { value: 'a' } });
    fireEvent.change(byId('inputPassword'), { target: { value: 'b' } });
    expect(localLangLines()).toEqual(['["Local lang:","es"]', '["Local lang:","es"]', '["Local lang:","es"]']);
    expect(title()).toBe(Strings.es.loginTitle);
    expect(localStorage.getItem('lang')).toBe('es');
  });

  it('settles again when a drawing finds "lang" emptied, without changing the screen’s language', () => {
    localStorage.setItem('lang', 'es');
    renderAppAt('/');
    localStorage.setItem('lang', '');
    fireEvent.change(byId('inputEmail'), { target: { value: 'a' } });
    expect(localLangLines().at(-1)).toBe('["Local lang:",""]');
    expect(localStorage.getItem('lang')).toBe('en');
    expect(title()).toBe(Strings.es.loginTitle);
  });

  it('carries the last choice over to the next screen opened', () => {
    renderAppAt('/');
    fireEvent.click(byId('langChange'));
    fireEvent.click(screen.getByRole('link', { name: Strings.es.registerInOrvanti }));
    expect(title()).toBe(Strings.es.registerInOrvanti);
    expect(flag()).toBe('/img/lang/en.png');
    fireEvent.click(byId('langChange'));
    fireEvent.click(screen.getByRole('link', { name: Strings.en.login }));
    expect(title()).toBe(Strings.en.loginTitle);
    fireEvent.click(screen.getByRole('link', { name: Strings.en.recoverPass }));
    expect(title()).toBe(Strings.en.resetTitle);
    expect(flag()).toBe('/img/lang/es.png');
  });
});
