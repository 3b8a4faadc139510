import { act, fireEvent, screen } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { firebaseConfig } from './configs/firebaseConfig';
import * as fake from './test/fakeFacade';
import { byId, goTo, renderAppAt } from './test/renderApp';
import { loadDashboard } from './App';

vi.mock('./cloud/facade', () => import('./test/fakeFacade'));

// The dashboard's chunk is in before a test draws it, as on a remembered sign-in.
beforeAll(() => loadDashboard());

let written: string[] = [];

beforeEach(() => {
  fake.resetFake();
  written = fake.recordConsole();
  localStorage.clear();
});

const signInTitle = 'Get into your universe';

describe('App', () => {
  it('opens the cloud client on every drawing and registers the observer once, after the first drawing', () => {
    const { store } = renderAppAt('/');
    const first = fake.events.filter((e) => !e.startsWith('console.'));
    expect(first.slice(0, 2)).toEqual(['initializeApp', 'getAuth']);
    expect(first.indexOf('onAuthStateChanged')).toBeGreaterThan(1);
    expect(fake.initializeApp).toHaveBeenCalledWith(firebaseConfig);
    expect(fake.getAuth).toHaveBeenCalledWith(fake.initializeApp.mock.results[0]?.value);
    expect(fake.onAuthStateChanged).toHaveBeenCalledTimes(1);

    const drawings = fake.initializeApp.mock.calls.length;
    act(() => fake.emitAuthState(fake.fakeUser));
    expect(store.getState().auth.value).toBe(fake.SECRET_REFRESH_TOKEN);
    expect(fake.initializeApp.mock.calls.length).toBeGreaterThan(drawings);
    // Every opening of the client is for its auth or, on the dashboard, its document store.
    expect(fake.initializeApp.mock.calls.length).toBe(
      fake.getAuth.mock.calls.length + fake.getFirestore.mock.calls.length,
    );
    expect(fake.onAuthStateChanged).toHaveBeenCalledTimes(1);

    act(() => fake.emitAuthState(null));
    expect(store.getState().auth).toEqual({});
    expect(fake.onAuthStateChanged).toHaveBeenCalledTimes(1);
    expect(fake.observerCount()).toBe(1);
  });

  it('turns "/" from the sign-in screen into the signed-in screen and back, without changing the path', () => {
    renderAppAt('/');
    expect(screen.getByRole('heading', { name: signInTitle })).toBeTruthy();
    act(() => fake.emitAuthState(fake.fakeUser));
    expect(document.getElementById('content')).not.toBeNull();
    expect(screen.queryByRole('heading', { name: signInTitle })).toBeNull();
    expect(window.location.pathname).toBe('/');
    act(() => fake.emitAuthState(null));
    expect(screen.getByRole('heading', { name: signInTitle })).toBeTruthy();
    expect(window.location.pathname).toBe('/');
  });

  // [path, signed in, what shows: a heading text, 'dashboard', or null for the empty page]
  const table: [string, boolean, string | null][] = [
    ['/', false, signInTitle],
    ['/', true, 'dashboard'],
    ['/register', false, 'Sign up to Orvanti'],
    ['/register', true, 'Sign up to Orvanti'],
    ['/reset', false, 'Recover your password'],
    ['/reset', true, 'Recover your password'],
    ['/protected', true, 'dashboard'],
    ['/register/', false, null],
    ['/Register', false, null],
    ['/reset/x', true, null],
    ['/index.html', false, null],
    ['/nowhere', true, null],
  ];

  it.each(table)('%s (signed in: %s) shows %s', (path, signedIn, shows) => {
    const { container } = renderAppAt('/');
    if (signedIn) act(() => fake.emitAuthState(fake.fakeUser));
    goTo(path);
    expect(window.location.pathname).toBe(path);
    if (shows === null) expect(container.innerHTML).toBe('');
    else if (shows === 'dashboard') expect(document.getElementById('content')).not.toBeNull();
    else expect(screen.getByRole('heading', { level: 3 }).textContent).toBe(shows);
  });

  it('sends "/protected" to "/" while the marker is absent, also at start, replacing the history entry', () => {
    window.history.pushState(null, '', '/before');
    const length = window.history.length;
    renderAppAt('/protected');
    expect(window.location.pathname).toBe('/');
    expect(window.history.length).toBe(length + 1);
    expect(screen.getByRole('heading', { name: signInTitle })).toBeTruthy();
    // One step back is the entry before "/protected", not "/protected" itself.
    act(() => window.history.back());
    return vi.waitFor(() => expect(window.location.pathname).toBe('/before'));
  });

  it('follows the screens’ links inside the document, pushing history entries', () => {
    renderAppAt('/');
    const length = window.history.length;
    fireEvent.click(screen.getByRole('link', { name: 'Sign up to Orvanti' }));
    expect(window.location.pathname).toBe('/register');
    expect(window.history.length).toBe(length + 1);
    fireEvent.click(screen.getByRole('link', { name: 'Log In' }));
    fireEvent.click(screen.getByRole('link', { name: 'Recover it here' }));
    expect(window.location.pathname).toBe('/reset');
    expect(screen.getByRole('heading', { level: 3 }).textContent).toBe('Recover your password');
    expect(window.history.length).toBe(length + 3);
  });

  it('never logs, shows or stores the session marker', () => {
    const { store } = renderAppAt('/');
    act(() => fake.emitAuthState(fake.fakeUser));
    expect(store.getState().auth.value).toBe(fake.SECRET_REFRESH_TOKEN);
    fireEvent.click(byId('btnLogOut'));
    act(() => fake.emitAuthState(null));
    act(() => fake.emitAuthState(fake.fakeUser));
    expect(written.join('\n')).not.toContain(fake.SECRET_REFRESH_TOKEN);
    expect(document.documentElement.outerHTML).not.toContain(fake.SECRET_REFRESH_TOKEN);
    const stored = Object.keys(localStorage).map((k) => `${k}=${localStorage.getItem(k)}`);
    expect(stored.join('\n')).not.toContain(fake.SECRET_REFRESH_TOKEN);
    expect(document.cookie).not.toContain(fake.SECRET_REFRESH_TOKEN);
  });
});
