import { act, fireEvent, render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HostError, readFileBytes, showOpenDialog } from '../../../host';
import * as fake from '../../../test/fakeFacade';
import Secret from '../Secret';
import { bytesToBase64 } from './profile';

vi.mock('../../../cloud/facade', () => import('../../../test/fakeFacade'));
vi.mock('../../../host', async (original) => ({
  ...(await original<typeof import('../../../host')>()),
  showOpenDialog: vi.fn(),
  readFileBytes: vi.fn(),
}));

const uid = fake.fakeUser.uid;
const userPath = `users/${uid}`;
const ACTIVE = 'templates where type == 0';
const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 73, 72, 68, 82]);
const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 16, 74, 70, 73, 70, 0]);

function userDoc(settings: Record<string, unknown> = { current_template: '12', lang: 'en' }, extra = {}) {
  return { nombre: 'Ana', apellido: 'Ruiz', avatar: '', categorias: {}, settings, ...extra };
}
const templates: [string, Record<string, unknown>][] = [
  ['0', { name_es: 'Clásica', name_en: 'Classic', type: 0 }],
  ['12', { name_es: 'Bosque', name_en: 'Forest', type: 0 }],
  ['2', { name_es: 'Mar', name_en: 'Sea', type: 0 }],
];

const flush = () => act(async () => {});
const byId = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;
const nombre = () => byId<HTMLInputElement>('formProfileNombre');
const apellido = () => byId<HTMLInputElement>('formProfileApellido');
const avatar = () => byId<HTMLImageElement>('avatarSettings');
const langList = () => byId<HTMLSelectElement>('formControlSettingsLang');
const templateList = () => byId<HTMLSelectElement>('formControlSettingsTemplate');
const closes = () => fake.events.filter((e) => e === 'close settingsModal').length;

function writes() {
  return fake.setDoc.mock.calls.map(([ref, data, options]) => [ref.path, data, options]);
}

function open(
  user: Record<string, unknown> | null = userDoc(),
  list: [string, Record<string, unknown>][] | null = templates,
) {
  render(<Secret />);
  byId('settingsModalCloseBtn').addEventListener('click', () => fake.events.push('close settingsModal'));
  if (user) act(() => fake.emitDoc(userPath, user));
  if (list) act(() => fake.emitQuery(ACTIVE, list));
}

/** The host's chooser answers `path`, whose content is `bytes` (or the read fails with `error`). */
function chooserGives(path: string | null, bytes?: Uint8Array | HostError) {
  vi.mocked(showOpenDialog).mockResolvedValueOnce(path);
  if (bytes instanceof HostError) vi.mocked(readFileBytes).mockRejectedValueOnce(bytes);
  else if (bytes) vi.mocked(readFileBytes).mockResolvedValueOnce(bytes);
}

async function choosePicture(path: string | null, bytes?: Uint8Array | HostError) {
  chooserGives(path, bytes);
  fireEvent.click(byId('avatarEditBtn'));
  await flush();
}

beforeEach(() => {
  fake.resetFake();
  fake.resetUploads();
  fake.recordConsole();
  fake.emitAuthState(fake.fakeUser);
  vi.mocked(showOpenDialog).mockReset();
  vi.mocked(readFileBytes).mockReset();
  vi.spyOn(Math, 'random').mockReturnValue(0.427);
});

afterEach(() => {
  vi.mocked(Math.random).mockRestore();
});

describe('the dialog', () => {
  it('is large, has no title, black text, and its settings column only once the user document arrived', () => {
    open(null, null);
    const dialog = byId('settingsModal');
    expect(dialog.querySelector('.modal-dialog')?.classList.contains('modal-lg')).toBe(true);
    expect(dialog.classList.contains('dashboardModal')).toBe(true);
    expect(dialog.querySelector('.modal-title')?.textContent).toBe('');
    expect(dialog.querySelectorAll('.row > .col-6')).toHaveLength(2);
    expect(byId('formSettings')).toBeNull();
    expect(byId('formProfile')).not.toBeNull();
    act(() => fake.emitDoc(userPath, userDoc()));
    expect(byId('formSettings')).not.toBeNull();
    expect(dialog.querySelector('h2')?.textContent).toBe('User Profile');
    expect(byId('updateProfileBtn').textContent).toBe('Save Profile');
  });

  it('shows the stored names as placeholders, the inputs starting empty', () => {
    open();
    expect([nombre().value, nombre().placeholder, apellido().value, apellido().placeholder]).toEqual([
      '',
      'Ana',
      '',
      'Ruiz',
    ]);
  });
});

describe('language and template lists', () => {
  // [stored settings, language shown, template shown, template names in order]
  const cases: [Record<string, unknown>, string, string, string[]][] = [
    [{ lang: 'en', current_template: '12' }, 'en', '12', ['Classic', 'Forest', 'Sea']],
    [{ lang: 'es', current_template: '2' }, 'es', '2', ['Clásica', 'Bosque', 'Mar']],
  ];
  it.each(cases)('stored %j', (settings, lang, template, shown) => {
    open(userDoc(settings));
    expect(langList().value).toBe(lang);
    expect([...langList().options].map((o) => o.value)).toEqual(['es', 'en']);
    expect(templateList().value).toBe(template);
    expect([...templateList().options].map((o) => o.value)).toEqual(['0', '12', '2']);
    expect([...templateList().options].map((o) => o.text)).toEqual(shown);
  });

  it('keeps a stored template that is not active chosen, named once its document is read, and a save keeps it', async () => {
    open(userDoc({ lang: 'en', current_template: '7' }));
    expect(templateList().value).toBe('7');
    expect([...templateList().options].map((o) => [o.value, o.text])).toEqual([
      ['7', '7'],
      ['0', 'Classic'],
      ['12', 'Forest'],
      ['2', 'Sea'],
    ]);
    fake.reads.find((r) => r.path === 'templates/7')?.resolve({ name_en: 'Retired', type: 1, folders: [] });
    await flush();
    expect(templateList().options[0]?.text).toBe('Retired');
    fireEvent.change(langList(), { target: { value: 'es' } });
    fireEvent.click(byId('saveSettingsBtn'));
    await flush();
    expect(writes()).toEqual([[userPath, { settings: { current_template: '7', lang: 'es' } }, { merge: true }]]);
  });

  it('a stored template without a document: the starting one is chosen, and a save repairs the document', async () => {
    open(userDoc({ lang: 'en', current_template: '99' }));
    fake.reads.find((r) => r.path === 'templates/99')?.resolve(undefined);
    await flush();
    expect(templateList().value).toBe('0');
    fireEvent.click(byId('saveSettingsBtn'));
    await flush();
    expect(writes()).toEqual([[userPath, { settings: { current_template: '0', lang: 'en' } }, { merge: true }]]);
  });

  it('settings stored as text: the dialog opens with usable choices, and a save repairs the document', async () => {
    localStorage.setItem('lang', 'en');
    open(userDoc('en' as unknown as Record<string, unknown>));
    expect([langList().value, templateList().value]).toEqual(['en', '0']);
    fireEvent.click(byId('saveSettingsBtn'));
    await flush();
    expect(writes()).toEqual([[userPath, { settings: { current_template: '0', lang: 'en' } }, { merge: true }]]);
  });

  it('follows a change of the stored settings and a template list arriving late', () => {
    open(userDoc({ lang: 'en', current_template: '2' }), null);
    expect(templateList().options).toHaveLength(0);
    act(() => fake.emitQuery(ACTIVE, templates));
    expect(templateList().value).toBe('2');
    act(() => fake.emitDoc(userPath, userDoc({ lang: 'es', current_template: '0' })));
    expect([langList().value, templateList().value]).toEqual(['es', '0']);
  });
});

describe('saving the settings', () => {
  // [template list, choice made, settings written]
  const cases: [[string, Record<string, unknown>][] | null, [string, string] | null, Record<string, string>][] = [
    [templates, null, { current_template: '12', lang: 'en' }],
    [templates, ['2', 'es'], { current_template: '2', lang: 'es' }],
    // Nothing to choose from: the language alone, the stored template stays.
    [null, null, { lang: 'en' }],
    [[], ['', 'es'], { lang: 'es' }],
  ];
  it.each(cases)('list %j, choice %j', async (list, choice, settings) => {
    open(userDoc(), list);
    if (choice) {
      fireEvent.change(templateList(), { target: { value: choice[0] } });
      fireEvent.change(langList(), { target: { value: choice[1] } });
    }
    fireEvent.click(byId('saveSettingsBtn'));
    await flush();
    expect(writes()).toEqual([[userPath, { settings }, { merge: true }]]);
    expect(closes()).toBe(1);
  });

  it('closes only once the write has completed, and stays open when it fails', async () => {
    open();
    const write = fake.deferred<void>();
    fake.setDocOutcomes(
      () => write.promise,
      () => Promise.reject(fake.cloudError('unavailable')),
    );
    fireEvent.click(byId('saveSettingsBtn'));
    await flush();
    expect(closes()).toBe(0);
    write.resolve();
    await flush();
    expect(closes()).toBe(1);
    fireEvent.click(byId('saveSettingsBtn'));
    await flush();
    expect(closes()).toBe(1);
    expect(fake.events).toContain('console.log Error');
  });
});

describe('choosing a picture', () => {
  it('asks the chooser without options, holds the picture and shows its preview', async () => {
    open();
    await choosePicture('/home/ana/me.png', PNG);
    expect(vi.mocked(showOpenDialog).mock.calls).toEqual([[]]);
    expect(vi.mocked(readFileBytes).mock.calls).toEqual([['/home/ana/me.png']]);
    expect(avatar().getAttribute('src')).toBe('data:image/png;base64, ' + bytesToBase64(PNG));
    // A redraw (a new notification) keeps the preview.
    act(() => fake.emitDoc(userPath, userDoc({ current_template: '12', lang: 'es' })));
    expect(avatar().getAttribute('src')).toBe('data:image/png;base64, ' + bytesToBase64(PNG));
  });

  it('keeps the pending picture in the preview while redraws look up the stored avatar, until it is saved', async () => {
    fake.downloadUrls.set(`users/${uid}3`, 'blob:stored');
    fake.downloadUrls.set(`users/${uid}42`, 'blob:saved');
    open(userDoc(undefined, { avatar: `users/${uid}3` }));
    await flush();
    expect(avatar().getAttribute('src')).toBe('blob:stored');
    await choosePicture('/home/ana/me.png', PNG);
    act(() => fake.emitQuery(ACTIVE, templates.slice(0, 2)));
    await flush();
    expect(avatar().getAttribute('src')).toBe('data:image/png;base64, ' + bytesToBase64(PNG));
    fake.uploadsSettleAtOnce(true);
    fireEvent.click(byId('updateProfileBtn'));
    await flush();
    act(() => fake.emitDoc(userPath, userDoc(undefined, { avatar: `users/${uid}42` })));
    await flush();
    expect(avatar().getAttribute('src')).toBe('blob:saved');
  });

  // [what the chooser gives, console line] — each leaves the earlier picture pending and shown
  const refused: [string, string | null, HostError | undefined, string | null][] = [
    ['cancelled', null, undefined, null],
    ['too large', '/tmp/huge.png', new HostError({ code: 'host/too-large', message: 'x is larger' }), 'host/too-large'],
    ['unreadable', '/tmp/gone.png', new HostError({ code: 'host/not-found', message: 'gone' }), 'host/not-found'],
  ];
  it.each(refused)('%s', async (_name, path, bytes, code) => {
    open();
    const lines = fake.recordConsole();
    await choosePicture('/home/ana/first.jpg', JPEG);
    await choosePicture(path, bytes);
    expect(avatar().getAttribute('src')).toBe('data:image/png;base64, ' + bytesToBase64(JPEG));
    const errors = lines.filter((l) => l.startsWith('["Error"'));
    expect(errors).toEqual(code === null ? [] : [expect.stringContaining(code)]);
    // The dialog keeps working: a picture chosen next is taken.
    await choosePicture('/home/ana/next.png', PNG);
    expect(avatar().getAttribute('src')).toBe('data:image/png;base64, ' + bytesToBase64(PNG));
    fake.uploadsSettleAtOnce(true);
    fireEvent.click(byId('updateProfileBtn'));
    await flush();
    expect(fake.uploads.map((u) => u.value)).toEqual([bytesToBase64(PNG)]);
  });

  it('an empty file drops the picture pending before and previews empty; a save then uploads nothing', async () => {
    open();
    await choosePicture('/home/ana/first.jpg', JPEG);
    await choosePicture('/tmp/empty.png', new Uint8Array(0));
    expect(avatar().getAttribute('src')).toBe('data:image/png;base64, ');
    fireEvent.click(byId('updateProfileBtn'));
    await flush();
    expect([fake.uploads.length, writes().length, closes()]).toEqual([0, 0, 0]);
  });

  it('a file that is no picture is pending as it is, and a save uploads it', async () => {
    open();
    fake.uploadsSettleAtOnce(true);
    const notes = new TextEncoder().encode('<b>not a picture</b>\n');
    await choosePicture('/tmp/notes.txt', notes);
    expect(avatar().getAttribute('src')).toBe('data:image/png;base64, ' + bytesToBase64(notes));
    fireEvent.click(byId('updateProfileBtn'));
    await flush();
    expect(fake.uploads.map((u) => [u.path, u.value])).toEqual([[`users/${uid}42`, bytesToBase64(notes)]]);
    expect(writes()).toEqual([[userPath, { avatar: `users/${uid}42` }, { merge: true }]]);
  });

  it('a second picture replaces the first, and only it is uploaded', async () => {
    open();
    fake.uploadsSettleAtOnce(true);
    await choosePicture('/a.jpg', JPEG);
    await choosePicture('/b.png', PNG);
    fireEvent.click(byId('updateProfileBtn'));
    await flush();
    expect(fake.uploads.map((u) => [u.path, u.value, u.format])).toEqual([
      [`users/${uid}42`, bytesToBase64(PNG), 'base64'],
    ]);
  });
});

describe('saving the profile', () => {
  // [first name, last name, picture chosen, the one write made (null: none)]
  const cases: [string, string, boolean, Record<string, string> | null][] = [
    ['', '', false, null],
    ['', 'Gómez', false, { apellido: 'Gómez' }],
    ['  ', '', false, { nombre: '  ' }],
    ['Eva', 'Luna', false, { nombre: 'Eva', apellido: 'Luna' }],
    [
      '<img src=x onerror=alert(1)>',
      'L'.repeat(3000),
      false,
      { nombre: '<img src=x onerror=alert(1)>', apellido: 'L'.repeat(3000) },
    ],
    ['', '', true, { avatar: `users/${uid}42` }],
    ['Eva', '', true, { nombre: 'Eva', avatar: `users/${uid}42` }],
  ];
  it.each(cases)('names and picture, case %#', async (first, last, picture, written) => {
    open();
    if (picture) await choosePicture('/me.png', PNG);
    fireEvent.change(nombre(), { target: { value: first } });
    fireEvent.change(apellido(), { target: { value: last } });
    fireEvent.click(byId('updateProfileBtn'));
    await flush();
    // No write before the upload has completed.
    expect(writes()).toEqual(written && !picture ? [[userPath, written, { merge: true }]] : []);
    expect(fake.uploads).toHaveLength(picture ? 1 : 0);
    fake.settleUploads();
    await flush();
    expect(writes()).toEqual(written ? [[userPath, written, { merge: true }]] : []);
    expect(closes()).toBe(written ? 1 : 0);
    expect([nombre().value, apellido().value]).toEqual(written ? ['', ''] : [first, last]);
  });

  it('after a completed save, the next one uploads nothing', async () => {
    open();
    fake.uploadsSettleAtOnce(true);
    await choosePicture('/me.png', PNG);
    fireEvent.click(byId('updateProfileBtn'));
    await flush();
    fireEvent.change(apellido(), { target: { value: 'Gómez' } });
    fireEvent.click(byId('updateProfileBtn'));
    await flush();
    expect(fake.uploads).toHaveLength(1);
    expect(writes()).toEqual([
      [userPath, { avatar: `users/${uid}42` }, { merge: true }],
      [userPath, { apellido: 'Gómez' }, { merge: true }],
    ]);
  });

  it('a failed upload writes nothing and keeps everything for another try under a new number', async () => {
    open();
    await choosePicture('/me.png', PNG);
    fireEvent.change(nombre(), { target: { value: 'Eva' } });
    fireEvent.click(byId('updateProfileBtn'));
    await flush();
    fake.uploads[0]?.reject(fake.cloudError('storage/unauthorized'));
    await flush();
    expect(writes()).toEqual([]);
    expect(closes()).toBe(0);
    expect(nombre().value).toBe('Eva');
    vi.mocked(Math.random).mockReturnValue(0.07);
    fake.uploadsSettleAtOnce(true);
    fireEvent.click(byId('updateProfileBtn'));
    await flush();
    expect(fake.uploads.map((u) => [u.path, u.value])).toEqual([
      [`users/${uid}42`, bytesToBase64(PNG)],
      [`users/${uid}7`, bytesToBase64(PNG)],
    ]);
    expect(writes()).toEqual([[userPath, { nombre: 'Eva', avatar: `users/${uid}7` }, { merge: true }]]);
  });

  it('a failed write keeps the inputs and the dialog open', async () => {
    open();
    fake.setDocOutcomes(() => Promise.reject(fake.cloudError('unavailable')));
    fireEvent.change(nombre(), { target: { value: 'Eva' } });
    fireEvent.click(byId('updateProfileBtn'));
    await flush();
    expect(closes()).toBe(0);
    expect(nombre().value).toBe('Eva');
  });

  it('keeps typed names across closing and redraws, and saves them on Enter without submitting the page', async () => {
    open();
    const submits: boolean[] = [];
    const onSubmit = (event: Event) => submits.push(event.defaultPrevented);
    window.addEventListener('submit', onSubmit);
    await userEvent.type(nombre(), 'Eva');
    fireEvent.click(byId('settingsModalCloseBtn'));
    act(() => fake.emitDoc(userPath, userDoc({ current_template: '0', lang: 'en' }, { nombre: 'Other' })));
    expect([nombre().value, nombre().placeholder]).toEqual(['Eva', 'Other']);
    await userEvent.type(apellido(), 'Luna{Enter}');
    await flush();
    window.removeEventListener('submit', onSubmit);
    expect(submits).toEqual([true]);
    expect(writes()).toEqual([[userPath, { nombre: 'Eva', apellido: 'Luna' }, { merge: true }]]);
  });
});

describe('base64', () => {
  it('encodes base64 as the standard alphabet with padding', () => {
    const bytes = new Uint8Array(70000).map((_, i) => (i * 7) % 256);
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
    expect(bytesToBase64(new Uint8Array([0xfb, 0xff]))).toBe('+/8=');
  });
});
