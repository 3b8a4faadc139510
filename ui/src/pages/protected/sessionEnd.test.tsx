import { act } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as fake from '../../test/fakeFacade';
import { byId, renderAppAt } from '../../test/renderApp';
import { Strings } from '../../utils/Strings';
import { clearSessionEnded } from '../../utils/sessionNotice';
import { loadDashboard } from '../../App';

vi.mock('../../cloud/facade', () => import('../../test/fakeFacade'));

// The dashboard's chunk is in before a test draws it, as on a remembered sign-in.
beforeAll(() => loadDashboard());

const userPath = `users/${fake.fakeUser.uid}`;

beforeEach(() => {
  fake.resetFake();
  fake.recordConsole();
  localStorage.clear();
  clearSessionEnded();
  // A sign-out reports no account to the observers, as the client does.
  fake.signOut.mockImplementation(() => {
    fake.events.push('signOut');
    fake.emitAuthState(null);
    return Promise.resolve();
  });
});

/** The board of a signed-in account, its user document arrived. */
async function openBoard() {
  renderAppAt('/');
  act(() => fake.emitAuthState(fake.fakeUser));
  act(() =>
    fake.emitDoc(userPath, {
      nombre: 'Ana',
      apellido: 'Ruiz',
      avatar: '',
      categorias: {},
      settings: { current_template: '0', lang: 'es' },
    }),
  );
  await act(async () => {});
  expect(document.getElementById('content')).not.toBeNull();
}

describe('a session that ended elsewhere', () => {
  it.each(['permission-denied', 'unauthenticated'])(
    'a %s refusal of the user document closes the board to the sign-in screen with its message',
    async (code) => {
      await openBoard();
      const backdrop = document.createElement('div');
      backdrop.className = 'modal-backdrop show';
      document.body.append(backdrop);
      act(() => fake.failListener(userPath, fake.cloudError(code)));
      await act(async () => {});
      expect(fake.events).toContain('signOut');
      expect(document.getElementById('content')).toBeNull();
      expect(byId('errorLogin').textContent).toBe(Strings.en.sessionEnded);
      expect(document.querySelectorAll('.modal-backdrop')).toHaveLength(0);
    },
  );

  it('any other refusal leaves the board open and the account signed in', async () => {
    await openBoard();
    act(() => fake.failListener(userPath, fake.cloudError('unavailable')));
    await act(async () => {});
    expect(fake.events).not.toContain('signOut');
    expect(document.getElementById('content')).not.toBeNull();
  });

  it('a plain Log Out shows no message', async () => {
    await openBoard();
    act(() => byId('btnLogOut').click());
    await act(async () => {});
    expect(byId('errorLogin').textContent).toBe('');
  });
});
