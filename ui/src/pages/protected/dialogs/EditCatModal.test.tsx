import { act, fireEvent, render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as fake from '../../../test/fakeFacade';
import Secret from '../Secret';

vi.mock('../../../cloud/facade', () => import('../../../test/fakeFacade'));

const uid = fake.fakeUser.uid;
const userPath = `users/${uid}`;
const names = Object.fromEntries(Array.from({ length: 12 }, (_, i) => [String(i), `Cat ${i}`]));

function userDoc(categorias: Record<string, string> = names) {
  return { nombre: 'Ana', apellido: 'Ruiz', avatar: '', categorias, settings: { current_template: '0', lang: 'en' } };
}

const flush = () => act(async () => {});
const input = () => document.getElementById('formCatEdit') as HTMLInputElement;
const saveButton = () => document.getElementById('submitCatEditModalForm') as HTMLButtonElement;
const form = () => document.getElementById('formEditCategory') as HTMLFormElement;

/** Clicks on a button by id, as Bootstrap's script would see them. */
function clicksOn(id: string): string[] {
  const seen: string[] = [];
  document.getElementById(id)?.addEventListener('click', () => seen.push(id));
  return seen;
}

function writes() {
  return fake.setDoc.mock.calls.map(([ref, data, options]) => [ref.path, data, options]);
}

/** A template of twelve slots, each row at the index of its slot id. */
const TEMPLATE = {
  type: 0,
  folders: Array.from({ length: 12 }, (_, id) => ({ id, img: `${id}.png`, label_en: `S${id}` })),
};

beforeEach(async () => {
  fake.resetFake();
  fake.recordConsole();
  fake.emitAuthState(fake.fakeUser);
  render(<Secret />);
  act(() => fake.emitDoc(userPath, userDoc()));
  fake.reads[0]?.resolve(TEMPLATE);
  await flush();
});

/** The pencil of the row of `slot`. */
function openFor(slot: number) {
  const pencil = document.querySelectorAll<HTMLElement>('#folderList .folderEdit')[slot];
  act(() => void pencil?.click());
}

describe('opening from a pencil', () => {
  it('fills the name and the slot before activating the hidden opener', () => {
    const opened = clicksOn('editCatModalOpener');
    const atOpen: string[] = [];
    document.getElementById('editCatModalOpener')?.addEventListener('click', () => {
      atOpen.push(input().value, String(saveButton().getAttribute('key')));
    });
    openFor(3);
    expect(opened).toEqual(['editCatModalOpener']);
    expect(atOpen).toEqual(['Cat 3', '3']);
  });

  it("shows the next slot's stored name, not text typed and left unsaved", () => {
    openFor(3);
    fireEvent.change(input(), { target: { value: 'typed, not saved' } });
    openFor(7);
    expect(input().value).toBe('Cat 7');
    expect(saveButton().getAttribute('key')).toBe('7');
  });

  it('draws the dialog with its texts, black-text panel and required input', () => {
    const dialog = document.getElementById('editCatModal') as HTMLElement;
    expect(dialog.classList.contains('dashboardModal')).toBe(true);
    expect(dialog.querySelector('.modal-title')?.textContent).toBe('Edit the category name');
    expect(input().required).toBe(true);
    expect(form().noValidate).toBe(true);
    expect(form().querySelector('.invalid-feedback')?.textContent).toBe("This field can't be empty");
    expect(saveButton().textContent).toBe('Edit Category');
  });
});

describe('saving', () => {
  // [name typed, what is stored for slot 3 (null: refused)]
  const cases: [string, string | null][] = [
    ['', null],
    ['   ', '   '],
    ['Sixteen chars ok', 'Sixteen chars ok'],
    [' Work ', ' Work '],
    ['<b>bold</b> & "q"', '<b>bold</b> & "q"'],
    ['Cat 3', 'Cat 3'],
    ['n'.repeat(5000), 'n'.repeat(5000)],
  ];
  it.each(cases)('name, case %#', async (typed, stored) => {
    openFor(3);
    const closed = clicksOn('formEditCatCloseBtn');
    fireEvent.change(input(), { target: { value: typed } });
    fireEvent.click(saveButton());
    await flush();
    if (stored === null) {
      expect(writes()).toEqual([]);
      expect(closed).toEqual([]);
      expect(form().classList.contains('was-validated')).toBe(true);
    } else {
      // Only the renamed slot: a name changed meanwhile elsewhere stays.
      expect(writes()).toEqual([[userPath, { categorias: { '3': stored } }, { merge: true }]]);
      expect(closed).toEqual(['formEditCatCloseBtn']);
      expect(form().classList.contains('was-validated')).toBe(false);
    }
  });

  it('keeps the validated look across closing until a save succeeds', () => {
    openFor(2);
    fireEvent.change(input(), { target: { value: '' } });
    fireEvent.click(saveButton());
    fireEvent.click(document.getElementById('formEditCatCloseBtn') as HTMLElement);
    act(() => fake.emitDoc(userPath, userDoc({ ...names, '9': 'renamed elsewhere' })));
    openFor(5);
    expect(form().classList.contains('was-validated')).toBe(true);
    expect(input().value).toBe('Cat 5');
    fireEvent.click(saveButton());
    expect(form().classList.contains('was-validated')).toBe(false);
    expect(writes()).toEqual([[userPath, { categorias: { '5': 'Cat 5' } }, { merge: true }]]);
  });

  it('a refused write is logged and keeps the dialog open with the name typed and a short message', async () => {
    fake.setDocOutcomes(() => Promise.reject(fake.cloudError('permission-denied')));
    openFor(1);
    const closed = clicksOn('formEditCatCloseBtn');
    fireEvent.change(input(), { target: { value: 'Refused name' } });
    fireEvent.click(saveButton());
    expect(closed).toEqual([]);
    await flush();
    expect(closed).toEqual([]);
    expect(fake.events).toContain('console.log Error');
    expect(input().value).toBe('Refused name');
    expect(document.getElementById('formEditCategoryRefused')?.textContent).toBe(
      'This could not be saved. Please try again.',
    );
    fireEvent.click(saveButton());
    await flush();
    expect(closed).toEqual(['formEditCatCloseBtn']);
    expect(document.getElementById('formEditCategoryRefused')).toBeNull();
  });

  it('saves on Enter in the name field and never submits the page', async () => {
    const submits: boolean[] = [];
    const onSubmit = (event: Event) => submits.push(event.defaultPrevented);
    window.addEventListener('submit', onSubmit);
    openFor(4);
    await userEvent.clear(input());
    await userEvent.type(input(), 'By Enter{Enter}');
    window.removeEventListener('submit', onSubmit);
    expect(submits).toEqual([true]);
    expect(writes()).toEqual([[userPath, { categorias: { '4': 'By Enter' } }, { merge: true }]]);
    expect(document.querySelectorAll('#folderList .folder')).toHaveLength(12);
  });
});
