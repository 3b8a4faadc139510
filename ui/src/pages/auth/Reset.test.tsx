import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as fake from '../../test/fakeFacade';
import { byId, renderAppAt } from '../../test/renderApp';
import { Strings } from '../../utils/Strings';

vi.mock('../../cloud/facade', () => import('../../test/fakeFacade'));

beforeEach(() => {
  fake.resetFake();
  fake.recordConsole();
  localStorage.clear();
});

async function settle(): Promise<void> {
  await act(async () => {
    await Promise.resolve();
  });
}

function openReset(email: string, lang = 'en'): void {
  localStorage.setItem('lang', lang);
  renderAppAt('/reset');
  fireEvent.change(byId('inputEmail'), { target: { value: email } });
}

describe('handleReset', () => {
  it('asks for the mail with the trimmed address only, logs "success" and opens the sign-in screen clean', async () => {
    openReset(' ana@example.com  ');
    const entries = window.history.length;
    fireEvent.click(byId('btnSubmit'));
    expect(fake.sendPasswordResetEmail).toHaveBeenCalledTimes(1);
    const args = fake.sendPasswordResetEmail.mock.calls[0];
    expect(args).toEqual([fake.getAuth.mock.results[0]?.value, 'ana@example.com']);
    await settle();
    expect(vi.mocked(console.log)).toHaveBeenCalledWith('success');
    expect(window.location.pathname).toBe('/');
    expect(window.history.length).toBe(entries + 1);
    expect(screen.getByRole('heading', { level: 3 }).textContent).toBe(Strings.en.loginTitle);
    expect(byId<HTMLInputElement>('inputEmail').value).toBe('');
    expect(byId('errorLogin').textContent).toBe('');
  });

  it.each(['en', 'es'])('in %s answers a malformed address with the fixed Spanish text and calls nothing', (lang) => {
    openReset('"ana@example.com', lang);
    fireEvent.click(byId('btnSubmit'));
    expect(byId('errorReset').textContent).toBe('Introduzca un email válido');
    expect(fake.sendPasswordResetEmail).not.toHaveBeenCalled();
  });

  it('shows "Error: " and the service’s message as plain text, logs code and message, and stays', async () => {
    openReset('nobody@example.com');
    const message = 'Firebase: Error (auth/user-not-found).';
    fake.sendPasswordResetEmail.mockRejectedValueOnce(fake.cloudError('auth/user-not-found', message));
    fireEvent.click(byId('btnSubmit'));
    await settle();
    expect(byId('errorReset').textContent).toBe(`Error: ${message}`);
    expect(vi.mocked(console.log)).toHaveBeenCalledWith('An error has occured: ', 'auth/user-not-found', message);
    expect(window.location.pathname).toBe('/reset');
    expect(byId<HTMLInputElement>('inputEmail').value).toBe('nobody@example.com');

    // The next click empties the area before the next answer.
    const call = fake.deferred<void>();
    fake.sendPasswordResetEmail.mockReturnValue(call.promise);
    fireEvent.click(byId('btnSubmit'));
    expect(byId('errorReset').textContent).toBe('');
    fireEvent.click(byId('btnSubmit'));
    expect(fake.sendPasswordResetEmail).toHaveBeenCalledTimes(3);
    call.reject(fake.cloudError('auth/too-many-requests', '<i>slow down</i>'));
    await settle();
    expect(byId('errorReset').textContent).toBe('Error: <i>slow down</i>');
    expect(byId('errorReset').children).toHaveLength(0);
  });
});
