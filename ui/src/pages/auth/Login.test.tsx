import { act, fireEvent, screen } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as fake from '../../test/fakeFacade';
import { byId, renderAppAt } from '../../test/renderApp';
import { Strings } from '../../utils/Strings';
import { loadDashboard } from '../../App';

vi.mock('../../cloud/facade', () => import('../../test/fakeFacade'));

// The dashboard's chunk is in before a test draws it, as on a remembered sign-in.
beforeAll(() => loadDashboard());

const PASSWORD = ' pw with blanks ';
let written: string[] = [];

beforeEach(() => {
  fake.resetFake();
  written = fake.recordConsole();
  localStorage.clear();
});

function type(id: string, value: string): void {
  fireEvent.change(byId(id), { target: { value } });
}

function errorText(): string | null {
  return byId('errorLogin').textContent;
}

/** Lets the fake's settled promises run their continuations. */
async function settle(): Promise<void> {
  await act(async () => {
    await Promise.resolve();
  });
}

function openLogin(email: string, lang = 'en') {
  localStorage.setItem('lang', lang);
  const view = renderAppAt('/');
  type('inputEmail', email);
  type('inputPassword', PASSWORD);
  return view;
}

describe('handleLogin', () => {
  it.each([
    ['en', 'Invalid email'],
    ['es', 'Introduzca un email válido'],
  ])('in %s rejects a malformed address with %j and calls nothing', (lang, message) => {
    openLogin('ana@localhost', lang);
    fireEvent.click(byId('btnSubmit'));
    expect(errorText()).toBe(message);
    expect(fake.signInWithEmailAndPassword).not.toHaveBeenCalled();
  });

  it('signs in with the trimmed address and the password as typed; success leaves path, fields and area alone', async () => {
    openLogin('  ana@example.com ');
    fireEvent.click(byId('btnSubmit'));
    expect(fake.signInWithEmailAndPassword).toHaveBeenCalledTimes(1);
    const [auth, email, password] = fake.signInWithEmailAndPassword.mock.calls[0];
    expect(auth).toBe(fake.getAuth.mock.results[0]?.value);
    expect([email, password]).toEqual(['ana@example.com', PASSWORD]);
    await settle();
    expect(errorText()).toBe('');
    expect(window.location.pathname).toBe('/');
    expect(byId<HTMLInputElement>('inputPassword').value).toBe(PASSWORD);
    expect(written.filter((line) => !line.startsWith('["Local lang:"'))).toEqual([]);
    // The observer, not the screen, turns "/" into the dashboard.
    act(() => fake.emitAuthState(fake.fakeUser));
    expect(document.getElementById('content')).not.toBeNull();
  });

  it('empties the area at the click, then shows the prefix and the service’s message as plain text, and logs code and message', async () => {
    openLogin('ana@local');
    fireEvent.click(byId('btnSubmit'));
    expect(errorText()).toBe('Invalid email');

    const call = fake.deferred<{ user: fake.FakeUser }>();
    fake.signInWithEmailAndPassword.mockReturnValueOnce(call.promise);
    type('inputEmail', 'ana@example.com');
    fireEvent.click(byId('btnSubmit'));
    expect(errorText()).toBe('');

    const message = 'Firebase: Error (auth/wrong-password). <b>bold</b>';
    call.reject(fake.cloudError('auth/wrong-password', message));
    await settle();
    expect(errorText()).toBe(`Auth Error: ${message}`);
    expect(byId('errorLogin').children).toHaveLength(0);
    expect(vi.mocked(console.log)).toHaveBeenCalledWith('An error occured: ', 'auth/wrong-password', message);
    expect(byId<HTMLInputElement>('inputEmail').value).toBe('ana@example.com');
    expect(byId<HTMLInputElement>('inputPassword').value).toBe(PASSWORD);
  });

  it('keeps the error, in the language of the click, through typing and a language switch', async () => {
    openLogin('ana@example.com');
    fake.signInWithEmailAndPassword.mockRejectedValueOnce(fake.cloudError('auth/user-not-found'));
    fireEvent.click(byId('btnSubmit'));
    await settle();
    const shown = 'Auth Error: Firebase: Error (auth/user-not-found).';
    expect(errorText()).toBe(shown);
    type('inputPassword', 'other');
    fireEvent.click(byId('langChange'));
    expect(screen.getByRole('heading', { level: 3 }).textContent).toBe(Strings.es.loginTitle);
    expect(errorText()).toBe(shown);

    fake.signInWithEmailAndPassword.mockRejectedValueOnce(fake.cloudError('auth/user-not-found'));
    fireEvent.click(byId('btnSubmit'));
    await settle();
    expect(errorText()).toBe('Error de autenticación: Firebase: Error (auth/user-not-found).');
  });

  it('has no waiting state: a click while the service answers starts another attempt', () => {
    openLogin('ana@example.com');
    fake.signInWithEmailAndPassword.mockReturnValue(fake.deferred<{ user: fake.FakeUser }>().promise);
    fireEvent.click(byId('btnSubmit'));
    expect(byId('btnSubmit').classList.contains('disabled')).toBe(false);
    expect(byId<HTMLInputElement>('inputEmail').disabled).toBe(false);
    fireEvent.click(byId('btnSubmit'));
    expect(fake.signInWithEmailAndPassword).toHaveBeenCalledTimes(2);
  });

  it('never logs the password or the account', async () => {
    openLogin('ana@example.com');
    fireEvent.click(byId('btnSubmit'));
    await settle();
    fake.signInWithEmailAndPassword.mockRejectedValueOnce(fake.cloudError('auth/too-many-requests'));
    fireEvent.click(byId('btnSubmit'));
    await settle();
    const all = written.join('\n');
    expect(all).not.toContain(PASSWORD.trim());
    expect(all).not.toContain(fake.SECRET_REFRESH_TOKEN);
    expect(all).not.toContain(fake.fakeUser.uid);
  });
});
