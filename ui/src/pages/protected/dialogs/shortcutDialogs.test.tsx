// The three shortcut dialogs inside the real dashboard, with Bootstrap's own
// modal script: the board's "+" and context menu open them, the fake cloud
// facade records what they write, and the native chooser answers as a test
// says.
import 'bootstrap/dist/js/bootstrap.bundle.min.js';
import { act, fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listOf, openDashboard, type ShortcutLists } from '../../../test/dashboardFixture';
import * as fake from '../../../test/fakeFacade';
import { Strings } from '../../../utils/Strings';
import { blockOf } from '../board/boardFixture';

vi.mock('../../../cloud/facade', () => import('../../../test/fakeFacade'));
const chooser = vi.hoisted(() => ({ showOpenDialog: vi.fn() }));
vi.mock('../../../host', async (original) => ({
  ...(await original<typeof import('../../../host')>()),
  showOpenDialog: chooser.showOpenDialog,
}));

const T = Strings.en;
const uid = fake.fakeUser.uid;
const NOW = Date.UTC(2026, 11, 31, 10, 0, 0, 123);
const SHORTCUTS: ShortcutLists = {
  links: [['L1', { id_folder: 0, id_user: uid, icon: '', label: 'Web', url: 'https://a.example' }]],
  folders: [['F1', { id_folder: 0, id_user: uid, icon: '', label: 'Docs', url: '/home/ana/Docs' }]],
  archivos: [['A1', { id_folder: 7, id_user: uid, icon: '', label: 'Plan', url: '/home/ana/plan.pdf' }]],
};

let written: string[] = [];

beforeEach(async () => {
  fake.resetFake();
  written = fake.recordConsole();
  chooser.showOpenDialog.mockReset();
  vi.useFakeTimers({ toFake: ['Date'], now: NOW });
  fake.emitAuthState(fake.fakeUser);
  await openDashboard(SHORTCUTS);
});

afterEach(() => {
  vi.useRealTimers();
  // Bootstrap's backdrop and body classes outlive the drawn tree.
  document.querySelectorAll('.modal-backdrop').forEach((e) => e.remove());
  document.body.className = '';
});

/** Lets settled promises run their callbacks. */
const flush = () => act(async () => {});
const byId = <E extends HTMLElement = HTMLInputElement>(id: string) => document.getElementById(id) as E;
const isOpen = (dialog: string) => byId(dialog).classList.contains('show');
const type = (id: string, value: string) => fireEvent.change(byId(id), { target: { value } });
const click = (id: string) => act(() => void byId(id).click());

/** The "+" of the row with the slot at `index` of the template. */
function plus(index: number) {
  const row = document.querySelectorAll<HTMLElement>('#folderList .addIcon')[index];
  act(() => void row?.click());
}

/** The context menu's entry (0 Edit, 1 Delete) of the shortcut showing `label`. */
function menuEntry(label: string, entry: 0 | 1) {
  fireEvent.contextMenu(blockOf(label), { button: 2, clientX: 20, clientY: 20 });
  act(() => void document.querySelectorAll<HTMLElement>('.contextMenuItem')[entry]?.click());
}

/** A write the test settles itself. */
function pending(mock: typeof fake.updateDoc | typeof fake.deleteDoc) {
  const settle = { resolve: () => {}, reject: (_err: unknown) => {} };
  mock.mockImplementationOnce(
    () =>
      new Promise<void>((resolve, reject) => {
        settle.resolve = resolve;
        settle.reject = reject;
      }),
  );
  return settle;
}

/** Every way of closing a dialog other than its own action. */
const CLOSINGS: [string, (dialog: string, closeButton: string) => void][] = [
  ['its close button', (_d, close) => click(close)],
  ['Cancel', (d) => act(() => void byId(d).querySelector<HTMLElement>('.modal-footer .btn-secondary')?.click())],
  ['Escape', (d) => fireEvent.keyDown(byId(d), { key: 'Escape' })],
  ['a click outside', (d) => fireEvent.click(byId(d))],
];

describe('the dialogs as drawn', () => {
  it.each([
    ['addAccesoModal', 'formAddAccessCloseBtn', T.addAccesoTitle],
    ['editAccesoModal', 'editAccessCloseBtn', T.addAccesoTitle],
    ['delConfirmModal', 'delConfirmCloseBtn', T.confirmDelMsg],
  ])('%s: hidden, centred, no animation, its title and close button', (dialog, close, title) => {
    const element = byId<HTMLElement>(dialog);
    expect(isOpen(dialog)).toBe(false);
    expect(element.classList.contains('fade')).toBe(false);
    expect(element.querySelector('.modal-dialog')?.className).toBe('modal-dialog modal-dialog-centered');
    expect(element.querySelector('h5.modal-title')?.textContent).toBe(title);
    expect(byId(close).getAttribute('aria-label')).toBe('Close');
    expect(byId(close).className).toBe('btn-close');
  });

  it('the add dialog: kind list with its four options, the label, no address while no kind is chosen', () => {
    const options = Array.from(byId<HTMLSelectElement>('formControlType').options).map((o) => [o.value, o.text]);
    expect(options).toEqual([
      ['', T.selectTypeOfAccess],
      ['link', T.website],
      ['folder', T.folder],
      ['file', T.file],
    ]);
    expect(byId('formControlLabel').placeholder).toBe(T.label);
    expect(byId('formControlUrl')).toBeNull();
    expect(byId<HTMLFormElement>('formCreateAccess').className).toBe('needs-validation');
    expect(byId<HTMLFormElement>('formCreateAccess').noValidate).toBe(true);
  });

  it.each([
    ['link', T.linkLabel, null],
    ['folder', T.folderLabel, 'bi bi-folder'],
    ['file', T.fileLabel, 'bi bi-file'],
  ])('the address field of "%s"', (kind, placeholder, icon) => {
    type('formControlType', kind);
    const url = byId('formControlUrl');
    expect(url.placeholder).toBe(placeholder);
    expect(url.required).toBe(true);
    const group = url.closest('.input-group');
    expect(group?.querySelector('button.btn.btn-secondary i')?.className ?? null).toBe(icon);
  });

  it('the delete confirmation has no body, and a red delete button', () => {
    expect(byId('delConfirmModal').querySelector('.modal-body')).toBeNull();
    for (const id of ['delConfirmModal', 'addAccesoModal', 'editAccesoModal'])
      expect(byId(id).querySelector('.modal-dialog')?.classList.contains('modal-dialog-centered')).toBe(true);
    expect(byId('delConfirmBtn').className).toBe('btn btn-danger');
    expect(byId('delConfirmBtn').textContent).toBe(T.delete);
  });
});

describe('the add dialog', () => {
  // [case, kind, label, address, the collection written or null]
  const creates: [string, string, string, string, string | null][] = [
    ['no kind chosen', '', 'Web', '', null],
    ['an empty label', 'link', '', 'https://b.example', null],
    ['an empty address', 'folder', 'Music', '', null],
    ['a website', 'link', 'News', 'https://news.example', 'links'],
    ['a website without a scheme', 'link', 'Example', 'example.org', 'links'],
    ['a folder', 'folder', 'Music', '/home/ana/Music', 'folders'],
    ['a file', 'file', 'cv.pdf', '/home/ana/cv.pdf', 'archivos'],
    ['a label of three blanks', 'link', '   ', 'https://c.example', 'links'],
    ['a label holding markup, untrimmed', 'file', ' <b>x</b> ', '/tmp/a ', 'archivos'],
  ];

  it.each(creates)('create with %s', async (_name, kind, label, url, collection) => {
    plus(1);
    expect(isOpen('addAccesoModal')).toBe(true);
    if (kind) type('formControlType', kind);
    type('formControlLabel', label);
    if (kind) type('formControlUrl', url);
    click('submitModalForm');
    const form = byId<HTMLFormElement>('formCreateAccess');
    if (collection === null) {
      expect(fake.setDoc).not.toHaveBeenCalled();
      expect(isOpen('addAccesoModal')).toBe(true);
      expect(form.classList.contains('was-validated')).toBe(true);
      // The validated look marks exactly the empty required fields.
      const empty = Array.from(form.querySelectorAll<HTMLInputElement>('[required]'))
        .filter((field) => !field.checkValidity())
        .map((field) => field.id);
      const expected = [
        kind ? null : 'formControlType',
        label ? null : 'formControlLabel',
        kind && !url ? 'formControlUrl' : null,
      ];
      expect(empty).toEqual(expected.filter((id) => id !== null));
      for (const id of empty)
        expect(byId(id).parentElement?.querySelector('.invalid-feedback')?.textContent).toBe(T.emptyInputField);
      return;
    }
    expect(fake.setDoc).toHaveBeenCalledTimes(1);
    // Open, with what was typed, until the store has confirmed.
    expect(isOpen('addAccesoModal')).toBe(true);
    expect(byId('formControlLabel').value).toBe(label);
    await flush();
    const [ref, data, options] = fake.setDoc.mock.calls[0] ?? [];
    expect(ref).toEqual({ path: `${collection}/G0000000000000000001` });
    expect(data).toEqual({
      edit_date: fake.Timestamp.fromMillis(NOW),
      icon: '',
      id_folder: 7,
      id_user: uid,
      label,
      url: kind === 'link' && !url.includes(':') ? `https://${url}` : url,
    });
    expect(options).toBeUndefined();
    // Reset and closed once the store has confirmed.
    expect(isOpen('addAccesoModal')).toBe(false);
    expect(byId<HTMLSelectElement>('formControlType').value).toBe('');
    expect(byId('formControlLabel').value).toBe('');
    expect(byId('formControlUrl')).toBeNull();
    expect(form.className).toBe('needs-validation');
  });

  it.each(CLOSINGS)(
    'closed by %s keeps everything; the next create files under the row pressed last',
    (_how, close) => {
      plus(0);
      type('formControlType', 'folder');
      type('formControlLabel', 'Music');
      click('submitModalForm');
      close('addAccesoModal', 'formAddAccessCloseBtn');
      expect(isOpen('addAccesoModal')).toBe(false);
      plus(1);
      expect(isOpen('addAccesoModal')).toBe(true);
      expect(byId<HTMLSelectElement>('formControlType').value).toBe('folder');
      expect(byId('formControlLabel').value).toBe('Music');
      expect(byId<HTMLFormElement>('formCreateAccess').classList.contains('was-validated')).toBe(true);
      type('formControlUrl', '/m');
      click('submitModalForm');
      expect(fake.setDoc.mock.calls[0]?.[1]).toMatchObject({ id_folder: 7, label: 'Music', url: '/m' });
    },
  );

  it('after a create, the "+" of another row shows an empty dialog and files there', async () => {
    plus(1);
    type('formControlType', 'link');
    type('formControlLabel', 'a');
    type('formControlUrl', 'b');
    click('submitModalForm');
    await flush();
    plus(0);
    expect(byId<HTMLSelectElement>('formControlType').value).toBe('');
    expect(byId('formControlLabel').value).toBe('');
    type('formControlType', 'link');
    type('formControlLabel', 'c');
    type('formControlUrl', 'd');
    click('submitModalForm');
    expect(fake.setDoc.mock.calls.map(([ref, data]) => [ref.path, (data as { id_folder: number }).id_folder])).toEqual([
      ['links/G0000000000000000001', 7],
      ['links/G0000000000000000002', 0],
    ]);
  });

  // [kind, the chooser's answer, the options it is asked with, the address afterwards]
  it.each([
    ['folder', '/home/ana/Chosen', { directory: true }, '/home/ana/Chosen'],
    ['folder', null, { directory: true }, ''],
    ['file', '/home/ana/a b.txt', undefined, '/home/ana/a b.txt'],
    ['file', null, undefined, ''],
  ])('the %s chooser answering %s', async (kind, answer, options, address) => {
    chooser.showOpenDialog.mockResolvedValueOnce(answer);
    plus(0);
    type('formControlType', kind);
    type('formControlUrl', '/typed/before');
    act(() => void byId('formControlUrl').parentElement?.querySelector<HTMLElement>('button')?.click());
    await flush();
    expect(chooser.showOpenDialog.mock.calls).toEqual([[options]]);
    expect(byId('formControlUrl').value).toBe(address);
  });

  it('a chooser that fails leaves the address as it was, with one console line', async () => {
    chooser.showOpenDialog.mockRejectedValueOnce({ code: 'host/failed', message: 'no chooser' });
    plus(0);
    type('formControlType', 'file');
    type('formControlUrl', '/typed');
    act(() => void byId('formControlUrl').parentElement?.querySelector<HTMLElement>('button')?.click());
    await flush();
    expect(byId('formControlUrl').value).toBe('/typed');
    expect(written).toContain(JSON.stringify(['Error', 'host/failed', 'no chooser']));
  });

  it('a create the store refuses keeps the dialog open with what was typed and says so; a retry creates once', async () => {
    fake.setDoc.mockRejectedValueOnce({ code: 'permission-denied', message: 'denied' });
    plus(0);
    type('formControlType', 'link');
    type('formControlLabel', 'a');
    type('formControlUrl', 'https://b.example');
    click('submitModalForm');
    await flush();
    expect(written).toContain(JSON.stringify(['Error', 'permission-denied', 'denied']));
    expect(isOpen('addAccesoModal')).toBe(true);
    expect([byId('formControlLabel').value, byId('formControlUrl').value]).toEqual(['a', 'https://b.example']);
    expect(byId<HTMLElement>('formCreateAccessRefused').textContent).toBe(T.writeRefused);
    const write = fake.deferred<void>();
    fake.setDocOutcomes(() => write.promise);
    click('submitModalForm');
    click('submitModalForm');
    expect(byId('formCreateAccessRefused')).toBeNull();
    write.resolve();
    await flush();
    expect(fake.setDoc).toHaveBeenCalledTimes(2);
    expect(isOpen('addAccesoModal')).toBe(false);
  });

  it('a relative path is refused with the validated look and its own message', () => {
    plus(0);
    type('formControlType', 'folder');
    type('formControlLabel', 'Music');
    type('formControlUrl', 'Music/2026');
    click('submitModalForm');
    expect(fake.setDoc).not.toHaveBeenCalled();
    expect(byId('formControlUrl').checkValidity()).toBe(false);
    expect(byId('formControlUrl').parentElement?.querySelector('.invalid-feedback')?.textContent).toBe(T.relativePath);
    type('formControlUrl', '~/Music/2026');
    expect(byId('formControlUrl').checkValidity()).toBe(true);
    click('submitModalForm');
    expect(fake.setDoc.mock.calls[0]?.[1]).toMatchObject({ url: '~/Music/2026' });
  });

  it('a change of kind empties the address', () => {
    plus(0);
    type('formControlType', 'folder');
    type('formControlUrl', '/home/ana/Music');
    type('formControlType', 'link');
    expect(byId('formControlUrl').value).toBe('');
    type('formControlLabel', 'Music');
    click('submitModalForm');
    expect(fake.setDoc).not.toHaveBeenCalled();
  });

  it.each([
    ['an invalid form', '', false],
    ['a valid form', 'https://e.example', true],
  ])(
    'Enter in a text field with %s acts as the create button and never submits the page',
    async (_name, url, creates) => {
      plus(0);
      type('formControlType', 'link');
      type('formControlLabel', 'Enter');
      type('formControlUrl', url);
      const notPrevented = fireEvent.keyDown(byId('formControlUrl'), { key: 'Enter' });
      expect(notPrevented).toBe(false);
      expect(fake.setDoc).toHaveBeenCalledTimes(creates ? 1 : 0);
      await flush();
      expect(isOpen('addAccesoModal')).toBe(!creates);
      expect(fireEvent.submit(byId('formCreateAccess'))).toBe(false);
    },
  );
});

describe('the edit dialog', () => {
  // [kind name, the shortcut's label, its block, its address field, its address]
  const kinds: [string, string, string, string, string][] = [
    ['links', 'Web', 'formEditAccesoLink', 'formAccesoEditUrlLink', 'https://a.example'],
    ['folders', 'Docs', 'formEditAccesoFolder', 'formAccesoEditUrlFolder', '/home/ana/Docs'],
    ['archivos', 'Plan', 'formEditAccesoFile', 'formAccesoEditUrlFile', '/home/ana/plan.pdf'],
  ];
  const BLOCKS = ['formEditAccesoLink', 'formEditAccesoFolder', 'formEditAccesoFile'];

  it.each(kinds)(
    '%s: only its block, filled; saving updates the three fields and closes once confirmed',
    async (kind, label, block, field, url) => {
      menuEntry(label, 0);
      expect(isOpen('editAccesoModal')).toBe(true);
      expect(BLOCKS.filter((b) => !byId<HTMLElement>(b).hidden)).toEqual([block]);
      expect(byId('formAccesoEditLabel').value).toBe(label);
      expect(byId(field).value).toBe(url);
      const save = byId('formAccesoEditBtn');
      const id = SHORTCUTS[kind]?.[0]?.[0];
      expect([save.dataset.id, save.dataset.type]).toEqual([id, kind]);

      type('formAccesoEditLabel', '');
      type(field, `${url}/2`);
      const write = pending(fake.updateDoc);
      click('formAccesoEditBtn');
      expect(fake.updateDoc.mock.calls).toEqual([
        [{ path: `${kind}/${id}` }, { edit_date: fake.Timestamp.fromMillis(NOW), label: '', url: `${url}/2` }],
      ]);
      expect(fake.setDoc).not.toHaveBeenCalled();
      await flush();
      expect(isOpen('editAccesoModal')).toBe(true);
      write.resolve();
      await flush();
      expect(isOpen('editAccesoModal')).toBe(false);
      expect([save.dataset.id, save.dataset.type]).toEqual(['', '']);
    },
  );

  it("keeps the other kinds' fields as they were when it opens for another kind", () => {
    menuEntry('Docs', 0);
    type('formAccesoEditUrlFolder', '/edited/not/saved');
    click('editAccessCloseBtn');
    menuEntry('Web', 0);
    expect(byId('formAccesoEditUrlFolder').value).toBe('/edited/not/saved');
    expect(byId('formAccesoEditUrlLink').value).toBe('https://a.example');
  });

  it.each(CLOSINGS)('closed by %s keeps its target', (_how, close) => {
    menuEntry('Plan', 0);
    close('editAccesoModal', 'editAccessCloseBtn');
    expect(isOpen('editAccesoModal')).toBe(false);
    expect(byId('formAccesoEditBtn').dataset.id).toBe('A1');
  });

  // [the store's answer, whether the shortcut is still on the board, whether the dialog closes]
  it.each([
    ['not-found', true, true],
    ['permission-denied', false, true],
    ['permission-denied', true, false],
    ['unavailable', true, false],
  ])('an update failing with %s, on the board %s: a console line; closes %s', async (code, onBoard, closes) => {
    menuEntry('Web', 0);
    type('formAccesoEditLabel', 'Typed');
    fake.updateDoc.mockRejectedValueOnce({ code, message: 'm' });
    if (!onBoard) act(() => fake.emitQuery(listOf('links'), []));
    click('formAccesoEditBtn');
    await flush();
    expect(written).toContain(JSON.stringify(['Error', code, 'm']));
    expect(isOpen('editAccesoModal')).toBe(!closes);
    expect(byId('formAccesoEditBtn').dataset.id).toBe(closes ? '' : 'L1');
    if (!closes) {
      expect(byId('formAccesoEditLabel').value).toBe('Typed');
      expect(byId<HTMLElement>('formAccesoEditRefused').textContent).toBe(T.writeRefused);
    }
  });

  // [the address typed, the message under it, or null when it is stored]
  it.each([
    ['Web', 'formAccesoEditUrlLink', '', T.emptyInputField, null],
    ['Docs', 'formAccesoEditUrlFolder', '', T.emptyInputField, null],
    ['Plan', 'formAccesoEditUrlFile', 'plan.pdf', T.relativePath, null],
    ['Web', 'formAccesoEditUrlLink', 'www.example.org/a', null, 'https://www.example.org/a'],
    ['Plan', 'formAccesoEditUrlFile', '~/plan.pdf', null, '~/plan.pdf'],
  ])('%s saved with the address %j', (label, field, url, message, stored) => {
    menuEntry(label, 0);
    type(field, url);
    click('formAccesoEditBtn');
    if (stored !== null) {
      expect(fake.updateDoc.mock.calls[0]?.[1]).toMatchObject({ url: stored });
      return;
    }
    expect(fake.updateDoc).not.toHaveBeenCalled();
    expect(isOpen('editAccesoModal')).toBe(true);
    expect(byId(field).closest('form')?.classList.contains('was-validated')).toBe(true);
    expect(byId(field).checkValidity()).toBe(false);
    expect(byId(field).parentElement?.querySelector('.invalid-feedback')?.textContent).toBe(message);
  });

  it('a cancelled chooser empties the path, and Save then refuses it', async () => {
    chooser.showOpenDialog.mockResolvedValueOnce(null);
    menuEntry('Docs', 0);
    act(() => void byId('formAccesoEditUrlFolder').parentElement?.querySelector<HTMLElement>('button')?.click());
    await flush();
    click('formAccesoEditBtn');
    expect(fake.updateDoc).not.toHaveBeenCalled();
  });

  it('a confirmation arriving after it was opened for another shortcut leaves that one alone', async () => {
    menuEntry('Web', 0);
    const first = pending(fake.updateDoc);
    click('formAccesoEditBtn');
    click('editAccessCloseBtn');
    menuEntry('Docs', 0);
    first.resolve();
    await flush();
    expect(isOpen('editAccesoModal')).toBe(true);
    expect(byId('formAccesoEditBtn').dataset.id).toBe('F1');
  });

  it('Enter in the label field saves, and never submits the page', async () => {
    menuEntry('Docs', 0);
    type('formAccesoEditLabel', 'Docs 2');
    expect(fireEvent.keyDown(byId('formAccesoEditLabel'), { key: 'Enter' })).toBe(false);
    expect(fake.updateDoc.mock.calls[0]?.[1]).toMatchObject({ label: 'Docs 2', url: '/home/ana/Docs' });
    await flush();
    expect(isOpen('editAccesoModal')).toBe(false);
  });

  it.each([
    ['Docs', 'formAccesoEditUrlFolder', { directory: true }],
    ['Plan', 'formAccesoEditUrlFile', undefined],
  ])('the chooser of %s fills its own field', async (label, field, options) => {
    chooser.showOpenDialog.mockResolvedValueOnce('/picked');
    menuEntry(label, 0);
    act(() => void byId(field).parentElement?.querySelector<HTMLElement>('button')?.click());
    await flush();
    expect(chooser.showOpenDialog.mock.calls).toEqual([[options]]);
    expect(byId(field).value).toBe('/picked');
  });
});

describe('the delete confirmation', () => {
  it.each([
    ['Web', 'links/L1'],
    ['Docs', 'folders/F1'],
    ['Plan', 'archivos/A1'],
  ])('%s: names its target, deletes it, closes once confirmed', async (label, path) => {
    menuEntry(label, 1);
    expect(isOpen('delConfirmModal')).toBe(true);
    const button = byId('delConfirmBtn');
    expect(`${button.dataset.type}/${button.dataset.id}`).toBe(path);
    const deletion = pending(fake.deleteDoc);
    click('delConfirmBtn');
    expect(fake.deleteDoc.mock.calls).toEqual([[{ path }]]);
    await flush();
    expect(isOpen('delConfirmModal')).toBe(true);
    deletion.resolve();
    await flush();
    expect(isOpen('delConfirmModal')).toBe(false);
    expect([button.dataset.id, button.dataset.type]).toEqual(['', '']);
  });

  it.each(CLOSINGS)('closed by %s keeps its target until the next Delete names another', (_how, close) => {
    menuEntry('Web', 1);
    close('delConfirmModal', 'delConfirmCloseBtn');
    expect(isOpen('delConfirmModal')).toBe(false);
    expect(byId('delConfirmBtn').dataset.id).toBe('L1');
    menuEntry('Plan', 1);
    expect([byId('delConfirmBtn').dataset.id, byId('delConfirmBtn').dataset.type]).toEqual(['A1', 'archivos']);
  });

  it.each([
    ['permission-denied', false, true],
    ['permission-denied', true, false],
    ['unavailable', true, false],
  ])('a deletion failing with %s, on the board %s: a console line; closes %s', async (code, onBoard, closes) => {
    menuEntry('Docs', 1);
    fake.deleteDoc.mockRejectedValueOnce({ code, message: 'm' });
    if (!onBoard) act(() => fake.emitQuery(listOf('folders'), []));
    click('delConfirmBtn');
    await flush();
    expect(written).toContain(JSON.stringify(['Error', code, 'm']));
    expect(isOpen('delConfirmModal')).toBe(!closes);
    expect(document.getElementById('delConfirmRefused')?.textContent ?? null).toBe(closes ? null : T.writeRefused);
  });
});
