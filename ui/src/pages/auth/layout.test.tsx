// The layout, enabling rule and keyboard rule the three account screens share.
import { fireEvent, screen } from '@testing-library/react';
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

const en = Strings.en;

interface Field {
  id: string;
  type: string;
  autoComplete: string;
  placeholder: string;
  /** A value the screen accepts. */
  good: string;
}

const nameField: Field = { id: 'inputName', type: 'text', autoComplete: 'name', placeholder: en.name, good: 'Ana' };
const lastnameField: Field = {
  id: 'inputLastname',
  type: 'text',
  autoComplete: 'lastname',
  placeholder: en.lastname,
  good: 'Peña',
};
const emailField: Field = {
  id: 'inputEmail',
  type: 'email',
  autoComplete: 'username',
  placeholder: en.email,
  good: 'ana@example.com',
};
const passwordField: Field = {
  id: 'inputPassword',
  type: 'password',
  autoComplete: 'current-password',
  placeholder: en.password,
  good: 'secret-pw-1',
};

interface ScreenCase {
  name: string;
  path: string;
  title: string;
  fields: Field[];
  button: string;
  errorId: string;
  /** Each paragraph of the links block: its text and its links' targets. */
  paragraphs: { text: string; links: string[] }[];
  /** The facade operation the button starts. */
  operation: () => { mock: { calls: unknown[][] } };
}

const screens: ScreenCase[] = [
  {
    name: 'Login',
    path: '/',
    title: en.loginTitle,
    fields: [emailField, passwordField],
    button: en.login,
    errorId: 'errorLogin',
    paragraphs: [
      { text: `${en.noAccount} ${en.registerInOrvanti}`, links: ['/register'] },
      { text: `${en.forgotPass} ${en.recoverPass}`, links: ['/reset'] },
    ],
    operation: () => fake.signInWithEmailAndPassword,
  },
  {
    name: 'Register',
    path: '/register',
    title: en.registerInOrvanti,
    fields: [nameField, lastnameField, emailField, passwordField],
    button: en.register,
    errorId: 'errorRegistro',
    paragraphs: [{ text: `${en.alreadyHaveAccount} ${en.login}`, links: ['/'] }],
    operation: () => fake.createUserWithEmailAndPassword,
  },
  {
    name: 'Reset',
    path: '/reset',
    title: en.resetTitle,
    fields: [emailField],
    button: en.btnReset,
    errorId: 'errorReset',
    paragraphs: [{ text: en.login, links: ['/'] }],
    operation: () => fake.sendPasswordResetEmail,
  },
];

function classesOf(element: Element | null | undefined): string[] {
  return element ? [...element.classList].sort() : [];
}

function fill(fields: Field[], except?: string): void {
  for (const field of fields) {
    fireEvent.change(byId(field.id), { target: { value: field.id === except ? '' : field.good } });
  }
}

describe.each(screens)('$name', (s) => {
  it('draws the shared layout with its own title, fields, button, error area and links', () => {
    renderAppAt(s.path);
    const root = document.querySelector('#root, body > div')?.firstElementChild;
    expect(classesOf(root)).toEqual(['bg-image']);
    const fluid = root?.firstElementChild;
    expect(classesOf(fluid)).toEqual(['container-fluid']);

    const logo = byId<HTMLImageElement>('loginLogo');
    expect([logo.getAttribute('src'), logo.alt]).toEqual(['/img/logo.png', 'Orvanti logo']);
    const flag = byId<HTMLImageElement>('langChange');
    expect([classesOf(flag), flag.getAttribute('alt')]).toEqual([['rounded-circle'], '']);

    const row = fluid?.querySelector(':scope > .row');
    const halves = [...(row?.children ?? [])];
    expect(halves.map(classesOf)).toEqual([['col-md-6', 'd-md-flex', 'd-none'], ['col-md-6']]);
    expect(halves[0]?.childNodes.length).toBe(0);
    const form = halves[1]?.firstElementChild;
    expect(classesOf(form)).toEqual(['align-items-center', 'd-flex', 'login', 'py-5']);
    const column = form?.querySelector(':scope > .container > .row > .col-8.mx-auto');
    expect(column).not.toBeNull();

    const heading = column?.querySelector(':scope > h3');
    expect([heading?.textContent, classesOf(heading)]).toEqual([s.title, ['display-4', 'loginTitle']]);

    const inputs = [...(column?.querySelectorAll(':scope > .mb-3 > input') ?? [])] as HTMLInputElement[];
    expect(inputs.map((i) => [i.id, i.type, i.autocomplete, i.placeholder, i.value])).toEqual(
      s.fields.map((f) => [f.id, f.type, f.autoComplete, f.placeholder, '']),
    );
    for (const input of inputs) {
      const expected = ['border-0', 'form-control', 'px-4', ...(input.type === 'password' ? ['text-primary'] : [])];
      expect(classesOf(input), input.id).toEqual(expected.sort());
    }

    const button = column?.querySelector(':scope > .d-grid.gap-2.mt-2 > button');
    expect(button?.id).toBe('btnSubmit');
    expect(button?.textContent).toBe(s.button);
    expect(classesOf(button)).toEqual(['btn', 'btn-primary', 'disabled', 'mb-2', 'text-uppercase']);

    const area = byId(s.errorId);
    expect([area.parentElement, area.textContent]).toEqual([column, '']);

    const links = column?.querySelector(':scope > .formLinks');
    const paragraphs = [...(links?.querySelectorAll(':scope > p') ?? [])];
    expect(
      paragraphs.map((p) => ({ text: p.textContent, links: [...p.querySelectorAll('a')].map((a) => a.pathname) })),
    ).toEqual(s.paragraphs);
  });

  it.each(s.fields.map((f) => f.id))('keeps the button dimmed and inert while %s is empty', (emptyId) => {
    renderAppAt(s.path);
    // Something in the error area first, to see that it is kept.
    const area = byId(s.errorId);
    area.textContent = 'earlier message';
    fill(s.fields, emptyId);
    const button = byId('btnSubmit');
    expect(button.classList.contains('disabled')).toBe(true);
    fireEvent.click(button);
    fireEvent.keyDown(byId(emptyId), { key: 'Enter' });
    expect(s.operation().mock.calls).toHaveLength(0);
    expect(area.textContent).toBe('earlier message');
  });

  it('enables the button once every field holds something, and Enter anywhere clicks it', () => {
    renderAppAt(s.path);
    fill(s.fields);
    expect(byId('btnSubmit').classList.contains('disabled')).toBe(false);
    fireEvent.keyDown(screen.getByRole('heading', { level: 3 }), { key: 'Escape' });
    fireEvent.keyDown(byId(s.fields[0].id), { key: 'a' });
    expect(s.operation().mock.calls).toHaveLength(0);
    fireEvent.keyDown(screen.getByRole('heading', { level: 3 }), { key: 'Enter' });
    expect(s.operation().mock.calls).toHaveLength(1);
    fireEvent.keyDown(byId(s.fields.at(-1)!.id), { key: 'Enter' });
    expect(s.operation().mock.calls).toHaveLength(2);
  });
});
