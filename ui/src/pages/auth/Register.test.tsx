import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as fake from '../../test/fakeFacade';
import { byId, renderAppAt } from '../../test/renderApp';
import { Strings } from '../../utils/Strings';

vi.mock('../../cloud/facade', () => import('../../test/fakeFacade'));

const PASSWORD = 'pw-123456';
let written: string[] = [];

beforeEach(() => {
  fake.resetFake();
  written = fake.recordConsole();
  localStorage.clear();
});

function type(id: string, value: string): void {
  fireEvent.change(byId(id), { target: { value } });
}

async function settle(): Promise<void> {
  await act(async () => {
    await Promise.resolve();
  });
}

function openRegister(fields: { nombre?: string; apellido?: string; email?: string }, lang: string | null = 'en') {
  if (lang !== null) localStorage.setItem('lang', lang);
  const view = renderAppAt('/register');
  type('inputName', fields.nombre ?? 'Ana');
  type('inputLastname', fields.apellido ?? 'Peña');
  type('inputEmail', fields.email ?? 'ana@example.com');
  type('inputPassword', PASSWORD);
  return view;
}

function startingDocument(nombre: string, apellido: string, lang: string) {
  return {
    apellido,
    avatar: '',
    categorias: Object.fromEntries(Array.from({ length: 12 }, (_, slot) => [String(slot), 'Click para editar'])),
    nombre,
    settings: { current_template: '0', lang },
  };
}

describe('handleRegister', () => {
  it('creates the account, logs the names, starts the whole user document without waiting, and goes to "/"', async () => {
    const write = fake.deferred<void>();
    fake.setDoc.mockImplementationOnce((ref) => {
      fake.events.push(`setDoc ${ref.path}`);
      return write.promise;
    });
    openRegister({ nombre: ' Ana  María ', apellido: 'de la Peña ', email: ' ana@example.com' });
    const entries = window.history.length;
    fake.events.length = 0;
    fireEvent.click(byId('btnSubmit'));
    await settle();

    expect(fake.events.filter((e) => !e.startsWith('console.log Local lang:'))).toEqual([
      'initializeApp',
      'getAuth',
      'createUserWithEmailAndPassword ana@example.com',
      'console.log Save data',
      'initializeApp',
      'getFirestore',
      `doc users/${fake.fakeUser.uid}`,
      `setDoc users/${fake.fakeUser.uid}`,
    ]);
    expect(fake.createUserWithEmailAndPassword.mock.calls[0]?.slice(1)).toEqual(['ana@example.com', PASSWORD]);
    expect(vi.mocked(console.log)).toHaveBeenCalledWith('Save data', ' Ana  María ', 'de la Peña ');
    // The whole document, no merge option: names exactly as typed.
    expect(fake.setDoc.mock.calls[0]).toEqual([
      { path: `users/${fake.fakeUser.uid}` },
      startingDocument(' Ana  María ', 'de la Peña ', 'en'),
    ]);
    // The write is still under way, yet the screen has moved on.
    expect(window.location.pathname).toBe('/');
    expect(window.history.length).toBe(entries + 1);
    expect(screen.getByRole('heading', { level: 3 }).textContent).toBe(Strings.en.loginTitle);
    write.resolve();
  });

  // [stored "lang" (null: nothing stored), flag clicks before the sign-up, lang written]
  it.each([
    [null, 0, 'en'],
    ['en', 0, 'en'],
    ['es', 0, 'es'],
    ['fr', 0, 'fr'],
    ['en', 1, 'es'],
    ['es', 1, 'en'],
    ['fr', 1, 'en'],
  ])('with "lang" %j and %i flag clicks writes settings.lang %j', async (stored, clicks, lang) => {
    openRegister({}, stored);
    for (let i = 0; i < clicks; i++) fireEvent.click(byId('langChange'));
    fireEvent.click(byId('btnSubmit'));
    await settle();
    expect(fake.setDoc.mock.calls[0]?.[1]).toEqual(startingDocument('Ana', 'Peña', lang));
  });

  it.each(['en', 'es'])('in %s answers a malformed address with the fixed Spanish text and calls nothing', (lang) => {
    openRegister({ email: 'ana@example.c' }, lang);
    fireEvent.click(byId('btnSubmit'));
    expect(byId('errorRegistro').textContent).toBe('Introduzca un email válido');
    expect(fake.createUserWithEmailAndPassword).not.toHaveBeenCalled();
    expect(fake.setDoc).not.toHaveBeenCalled();
  });

  it('reports a rejected creation in Spanish, as plain text, keeps the fields and stays', async () => {
    openRegister({});
    const message = 'Firebase: Password should be at least 6 characters (auth/weak-password).';
    fake.createUserWithEmailAndPassword.mockRejectedValueOnce(fake.cloudError('auth/weak-password', message));
    fireEvent.click(byId('btnSubmit'));
    await settle();
    expect(byId('errorRegistro').textContent).toBe(`Error de registro: ${message}`);
    expect(vi.mocked(console.log)).toHaveBeenCalledWith('Error ocured: ', 'auth/weak-password', message);
    expect(fake.setDoc).not.toHaveBeenCalled();
    expect(window.location.pathname).toBe('/register');
    expect(byId<HTMLInputElement>('inputName').value).toBe('Ana');
    expect(byId<HTMLInputElement>('inputPassword').value).toBe(PASSWORD);

    fake.createUserWithEmailAndPassword.mockRejectedValueOnce(
      fake.cloudError('auth/email-already-in-use', '<img src=x onerror=alert(1)>'),
    );
    fireEvent.click(byId('btnSubmit'));
    await settle();
    expect(byId('errorRegistro').textContent).toBe('Error de registro: <img src=x onerror=alert(1)>');
    expect(byId('errorRegistro').children).toHaveLength(0);
  });

  it('says nothing when the user document cannot be written, and never logs the account', async () => {
    fake.setDoc.mockRejectedValueOnce(fake.cloudError('permission-denied', 'Missing or insufficient permissions.'));
    openRegister({});
    fireEvent.click(byId('btnSubmit'));
    await settle();
    await settle();
    expect(window.location.pathname).toBe('/');
    const lines = written.filter((line) => !line.startsWith('["Local lang:"'));
    expect(lines).toEqual(['["Save data","Ana","Peña"]']);
    const all = written.join('\n');
    expect(all).not.toContain(fake.SECRET_REFRESH_TOKEN);
    expect(all).not.toContain(PASSWORD);
  });
});
