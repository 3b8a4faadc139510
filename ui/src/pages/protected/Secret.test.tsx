import { act, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as fake from '../../test/fakeFacade';
import { Strings } from '../../utils/Strings';
import Secret from './Secret';

vi.mock('../../cloud/facade', () => import('../../test/fakeFacade'));

const uid = fake.fakeUser.uid;
const userPath = `users/${uid}`;
const shortcutQuery = (kind: string) => `${kind} where id_user == "${uid}" orderBy edit_date desc`;
const PREMIUM = 'templates where type != 0';
const ACTIVE = 'templates where type == 0';
const SIX = [userPath, shortcutQuery('links'), shortcutQuery('folders'), shortcutQuery('archivos'), PREMIUM, ACTIVE];

function userDoc(template = '0', lang = 'es', extra: Record<string, unknown> = {}) {
  return {
    nombre: 'Ana',
    apellido: 'Ruiz',
    avatar: '',
    categorias: {},
    settings: { current_template: template, lang },
    ...extra,
  };
}

let written: string[] = [];

beforeEach(() => {
  fake.resetFake();
  written = fake.recordConsole();
  fake.emitAuthState(fake.fakeUser);
});

afterEach(() => {
  vi.useRealTimers();
});

function open() {
  return render(<Secret />);
}

/** Lets settled promises run their callbacks. */
const flush = () => act(async () => {});

/** A template of one slot, 0, labelled `label` in English. */
const templateOf = (label: string) => ({ folders: [{ id: 0, img: '0.png', label_en: label }] });
const slotLabels = () => Array.from(document.querySelectorAll('#folderList .folderName')).map((e) => e.textContent);
/** The labels shown in the group of class `group` (links, carpetas, archivos) of the first row. */
const labelsOf = (group: string) =>
  Array.from(document.querySelectorAll(`#folderList .${group} .acceso .txtCenter`)).map((e) =>
    e.getAttribute('data-title'),
  );
/** Whether the board shows nothing of a user document: no background, no name. */
const nothingDrawn = () => backgroundOf() === '' && document.getElementById('navbarDropdown')?.textContent === '';

/** Opens the dashboard with a user document (English) and a one-slot template. */
async function openWithTemplate() {
  open();
  act(() => fake.emitDoc(userPath, userDoc('0', 'en')));
  fake.reads[0]?.resolve(templateOf('Work'));
  await flush();
}

const backgroundOf = () => (document.getElementById('content') as HTMLElement).style.backgroundImage;

describe('opening', () => {
  it('empties "lang", checks the day, logs the delay, then starts the six subscriptions in order', () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 4, 10, 30, 0, 0) });
    localStorage.setItem('lang', 'en');
    open();
    expect(localStorage.getItem('lang')).toBe('');
    expect(fake.events).toContain('console.log 1800000');
    const listens = fake.events.filter((e) => e.startsWith('onSnapshot ')).map((e) => e.slice('onSnapshot '.length));
    expect(listens).toEqual(SIX);
    expect(fake.events.indexOf('console.log 1800000')).toBeLessThan(fake.events.indexOf(`onSnapshot ${userPath}`));
    act(() => fake.emitDoc(userPath, userDoc('0')));
    expect(backgroundOf()).toBe('url("/templates/0/images/backgrounds/4.jpg")');
  });

  it('draws nothing but the black page and the bar before any data arrives', () => {
    open();
    expect(backgroundOf()).toBe('');
    expect(document.querySelectorAll('#folderList .folder')).toHaveLength(0);
    expect(document.getElementById('navbarDropdown')?.textContent).toBe('');
    expect(document.getElementById('versionsList')).not.toBeNull();
  });
});

describe('closing', () => {
  it("takes an open dialog's backdrop and the body's scroll lock with it", () => {
    const shown = open();
    const backdrop = document.createElement('div');
    backdrop.className = 'modal-backdrop show';
    document.body.append(backdrop);
    document.body.classList.add('modal-open');
    document.body.style.overflow = 'hidden';
    document.body.style.paddingRight = '15px';
    shown.unmount();
    expect(document.querySelectorAll('.modal-backdrop')).toHaveLength(0);
    expect(document.body.classList.contains('modal-open')).toBe(false);
    expect([document.body.style.overflow, document.body.style.paddingRight]).toEqual(['', '']);
  });
});

describe('the day check', () => {
  // [opened at, when the 5th's background first shows]
  const cases: [Date, Date][] = [
    [new Date(2026, 11, 4, 22, 30), new Date(2026, 11, 5, 0, 0)],
    [new Date(2026, 11, 4, 23, 30), new Date(2026, 11, 5, 0, 0)],
    [new Date(2026, 11, 4, 23, 59, 59, 999), new Date(2026, 11, 5, 0, 0)],
  ];
  it.each(cases)('opened at %s shows the next day from %s', (openedAt, shownFrom) => {
    vi.useFakeTimers({ now: openedAt });
    open();
    act(() => fake.emitDoc(userPath, userDoc('0')));
    expect(backgroundOf()).toContain('/backgrounds/4.jpg');
    act(() => {
      vi.advanceTimersByTime(shownFrom.getTime() - openedAt.getTime() - 1);
    });
    expect(backgroundOf()).toContain('/backgrounds/4.jpg');
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(backgroundOf()).toBe('url("/templates/0/images/backgrounds/5.jpg")');
  });

  it('shows the new day soon after the machine wakes from a sleep over midnight', () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 4, 22, 0) });
    open();
    act(() => fake.emitDoc(userPath, userDoc('0')));
    // Asleep: the clock runs on while no timer fires.
    vi.setSystemTime(new Date(2026, 11, 5, 7, 20));
    expect(backgroundOf()).toContain('/backgrounds/4.jpg');
    act(() => {
      vi.advanceTimersByTime(30_000);
    });
    expect(backgroundOf()).toBe('url("/templates/0/images/backgrounds/5.jpg")');
  });

  it('stops every day check when it closes', () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 4, 22, 0) });
    const checks = vi.spyOn(Secret.prototype, 'changeBG');
    open().unmount();
    const before = checks.mock.calls.length;
    vi.setSystemTime(new Date(2026, 11, 6, 9, 0));
    vi.advanceTimersByTime(3 * 24 * 3_600_000);
    expect(checks.mock.calls.length).toBe(before);
  });

  it('does not redraw on hourly checks within the same day', () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 4, 8, 10) });
    const renders = vi.spyOn(Secret.prototype, 'render');
    open();
    const before = renders.mock.calls.length;
    act(() => {
      vi.advanceTimersByTime(10 * 3_600_000);
    });
    expect(renders.mock.calls.length).toBe(before);
  });
});

describe('the user document', () => {
  it('brings the background, the texts of its language and the template read', () => {
    open();
    act(() => fake.emitDoc(userPath, userDoc('12', 'en')));
    expect(backgroundOf()).toContain('/templates/12/images/backgrounds/');
    expect(fake.reads.map((r) => r.path)).toEqual(['templates/12']);
    expect(document.getElementById('navbarDropdown')?.textContent).toBe('Ana');
    expect(document.getElementById('btnLogOut')?.textContent).toBe(Strings.en.logOut);
  });

  it.each([
    ['es', Strings.es.logOut],
    ['en', Strings.en.logOut],
    ['fr', ''],
    [7, ''],
  ])('lang %j gives the texts %j', (lang, logOut) => {
    open();
    act(() => fake.emitDoc(userPath, userDoc('0', lang as string)));
    expect(document.getElementById('btnLogOut')?.textContent).toBe(logOut);
  });

  it('the latest settings name the template, whatever order the reads complete in', async () => {
    open();
    act(() => fake.emitDoc(userPath, userDoc('1', 'en')));
    act(() => fake.emitDoc(userPath, userDoc('2', 'en')));
    const [first, second] = fake.reads;
    second?.resolve(templateOf('two'));
    await flush();
    first?.resolve(templateOf('one'));
    await flush();
    expect(slotLabels()).toEqual(['two']);
  });

  it('draws the starting template when the chosen one has no document, says so in the console and writes nothing', async () => {
    open();
    act(() => fake.emitDoc(userPath, userDoc('1', 'en')));
    fake.reads[0]?.resolve(templateOf('one'));
    await flush();
    act(() => fake.emitDoc(userPath, userDoc('99', 'en')));
    fake.reads[1]?.resolve(undefined);
    await flush();
    expect(fake.events).toContain('console.log No such document!');
    expect(fake.reads.map((r) => r.path)).toEqual(['templates/1', 'templates/99', 'templates/0']);
    fake.reads[2]?.resolve(templateOf('start'));
    await flush();
    expect(slotLabels()).toEqual(['start']);
    expect(backgroundOf()).toBe('url("/templates/0/images/backgrounds/' + String(new Date().getDate()) + '.jpg")');
    expect(fake.setDoc).not.toHaveBeenCalled();
  });

  // [stored settings, account screens' language, the texts drawn]
  const unusableSettings: [string, unknown, string, string][] = [
    ['text', 'es,0', 'en', Strings.en.logOut],
    ['a number', 7, '', Strings.es.logOut],
  ];
  it.each(unusableSettings)(
    "settings stored as %s: the starting template in the account screens' language, nothing written",
    async (_name, settings, screensLang, logOut) => {
      localStorage.setItem('lang', screensLang);
      open();
      act(() => fake.emitDoc(userPath, { ...userDoc('0'), settings }));
      expect(fake.reads.map((r) => r.path)).toEqual(['templates/0']);
      fake.reads[0]?.resolve({ folders: [{ id: 0, img: '0.png', label_es: 'start', label_en: 'start' }] });
      await flush();
      expect(slotLabels()).toEqual(['start']);
      expect(document.getElementById('btnLogOut')?.textContent).toBe(logOut);
      expect(document.getElementById('navbarDropdown')?.textContent).toBe('Ana');
      expect(fake.setDoc).not.toHaveBeenCalled();
    },
  );

  it('writes the starting document once when the store confirms the account has none', async () => {
    localStorage.setItem('lang', 'en');
    open();
    act(() => fake.emitDoc(userPath, undefined, { fromCache: true }));
    act(() => fake.emitDoc(userPath, undefined, { hasPendingWrites: true }));
    expect(fake.setDoc).not.toHaveBeenCalled();
    act(() => fake.emitDoc(userPath, undefined));
    act(() => fake.emitDoc(userPath, undefined));
    await flush();
    expect(fake.setDoc).toHaveBeenCalledTimes(1);
    const [target, data, options] = fake.setDoc.mock.calls[0] ?? [];
    expect(target).toEqual({ path: userPath });
    expect(options).toBeUndefined();
    expect(data).toMatchObject({
      nombre: '',
      apellido: '',
      avatar: '',
      settings: { current_template: '0', lang: 'en' },
    });
    expect(Object.keys((data as { categorias: object }).categorias)).toHaveLength(12);
    expect(nothingDrawn()).toBe(true);
  });

  it('a document without settings changes nothing', () => {
    open();
    act(() => fake.emitDoc(userPath, { nombre: 'Ana' }));
    expect(nothingDrawn()).toBe(true);
    expect(fake.reads).toHaveLength(0);
    expect(fake.setDoc).not.toHaveBeenCalled();
  });
});

describe('the lists', () => {
  it('replaces each list whole, with every document id as uid, in delivery order', async () => {
    await openWithTemplate();
    expect(labelsOf('links')).toEqual([]);
    act(() =>
      fake.emitQuery(shortcutQuery('links'), [
        ['b', { label: 'B', id_folder: 0 }],
        ['a', { label: 'A', id_folder: 0 }],
      ]),
    );
    expect(labelsOf('links')).toEqual(['B', 'A']);
    // The menu's entries act on the shortcut by its document id.
    fireEvent.contextMenu(document.querySelector('.links .accesoBlock') as HTMLElement, { clientX: 5, clientY: 5 });
    expect(document.querySelector('[id^="cm_"]')?.id).toBe('cm_b');
    act(() => fake.emitQuery(shortcutQuery('links'), []));
    expect(labelsOf('links')).toEqual([]);
    act(() => fake.emitQuery(PREMIUM, [['17', { type: 1 }]]));
    act(() => fake.emitQuery(ACTIVE, [['0', { type: 0, name_en: 'Zero' }]]));
    expect(document.querySelectorAll('#versionsList img')).toHaveLength(1);
    const templateList = document.getElementById('formControlSettingsTemplate') as HTMLSelectElement;
    expect(Array.from(templateList.options).map((o) => [o.value, o.text])).toEqual([['0', 'Zero']]);
    expect(labelsOf('carpetas')).toEqual([]);
  });

  it('a refused query keeps its list as it was and logs the error', async () => {
    await openWithTemplate();
    act(() => fake.emitQuery(shortcutQuery('folders'), [['f', { label: 'F', id_folder: 0 }]]));
    act(() => fake.failListener(shortcutQuery('folders'), fake.cloudError('failed-precondition', 'needs an index')));
    expect(labelsOf('carpetas')).toEqual(['F']);
    expect(written.join('\n')).toContain('failed-precondition');
  });
});

describe('closing', () => {
  it('cancels both timers and all six subscriptions; a late read changes nothing', async () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 4, 10, 30) });
    const { unmount } = open();
    act(() => fake.emitDoc(userPath, userDoc('1')));
    act(() => {
      vi.advanceTimersByTime(1_800_000);
    });
    const setState = vi.spyOn(Secret.prototype, 'setState');
    unmount();
    expect(fake.activeListeners()).toEqual([]);
    expect(fake.events.filter((e) => e.startsWith('unsubscribe '))).toHaveLength(6);
    expect(vi.getTimerCount()).toBe(0);
    fake.reads[0]?.resolve({ folders: [] });
    await flush();
    expect(setState).not.toHaveBeenCalled();
  });

  it('a second opening starts from the initial state with one new set of six', () => {
    const first = open();
    act(() => fake.emitDoc(userPath, userDoc('1')));
    first.unmount();
    open();
    expect(nothingDrawn()).toBe(true);
    expect(fake.activeListeners()).toEqual(SIX);
  });
});

describe('the top bar', () => {
  it('looks up the avatar only after the user document, never for an empty path, on every redraw', async () => {
    fake.downloadUrls.set(`users/${uid}3`, 'blob:avatar-3');
    open();
    expect(fake.getDownloadURL).not.toHaveBeenCalled();
    act(() => fake.emitDoc(userPath, userDoc('0')));
    expect(fake.getDownloadURL).not.toHaveBeenCalled();
    act(() => fake.emitDoc(userPath, userDoc('0', 'es', { avatar: `users/${uid}3` })));
    await flush();
    expect((document.getElementById('avatarTopbar') as HTMLImageElement).src).toBe('blob:avatar-3');
    act(() => fake.emitQuery(shortcutQuery('links'), []));
    await flush();
    // One lookup for each avatar image (the bar's and the settings dialog's) on each of the two redraws.
    expect(fake.getDownloadURL).toHaveBeenCalledTimes(4);
  });

  it('a failed lookup logs "Error" with code and message and keeps the picture', async () => {
    fake.downloadUrls.set('users/x1', 'blob:one');
    open();
    act(() => fake.emitDoc(userPath, userDoc('0', 'es', { avatar: 'users/x1' })));
    await flush();
    act(() => fake.emitDoc(userPath, userDoc('0', 'es', { avatar: 'users/missing' })));
    await flush();
    expect((document.getElementById('avatarTopbar') as HTMLImageElement).src).toBe('blob:one');
    expect(written.some((w) => w.startsWith('["Error","storage/object-not-found"'))).toBe(true);
  });

  it.each(['btnSettings', 'btnLogOut'])('choosing %s folds the unfolded block of a narrow window again', (entry) => {
    open();
    const toggles: string[] = [];
    document.getElementById('navbarToggler')?.addEventListener('click', () => toggles.push('toggle'));
    fireEvent.click(document.getElementById(entry) as HTMLElement);
    expect(toggles).toEqual([]);
    document.getElementById('navbarSupportedContent')?.classList.add('show');
    fireEvent.click(document.getElementById(entry) as HTMLElement);
    expect(toggles).toEqual(['toggle']);
  });

  describe('a lookup that arrives late', () => {
    const avatarTopbar = () => document.getElementById('avatarTopbar') as HTMLImageElement;
    /** Makes the next avatar lookups wait; answers how to let the first of them complete. */
    function lookupsWait() {
      const answers: ((url: string) => void)[] = [];
      fake.getDownloadURL.mockImplementation(
        () =>
          new Promise<string>((resolve) => {
            answers.push(resolve);
          }),
      );
      return answers;
    }

    it('from a closed dashboard leaves the newer dashboard alone', async () => {
      const answers = lookupsWait();
      const first = open();
      act(() => fake.emitDoc(userPath, userDoc('0', 'es', { avatar: 'users/old' })));
      first.unmount();
      open();
      act(() => fake.emitDoc(userPath, userDoc('0', 'es', { avatar: '' })));
      answers[0]?.('blob:old');
      await flush();
      expect(avatarTopbar().hasAttribute('src')).toBe(false);
    });

    it('for an older path never replaces the newer picture', async () => {
      const answers = lookupsWait();
      open();
      act(() => fake.emitDoc(userPath, userDoc('0', 'es', { avatar: 'users/a' })));
      act(() => fake.emitDoc(userPath, userDoc('0', 'es', { avatar: 'users/b' })));
      const [topbarA, , topbarB] = answers;
      topbarB?.('blob:b');
      await flush();
      topbarA?.('blob:a');
      await flush();
      expect(avatarTopbar().src).toBe('blob:b');
    });

    it('for a path since emptied shows no picture', async () => {
      const answers = lookupsWait();
      open();
      act(() => fake.emitDoc(userPath, userDoc('0', 'es', { avatar: 'users/a' })));
      act(() => fake.emitDoc(userPath, userDoc('0', 'es', { avatar: '' })));
      answers[0]?.('blob:a');
      await flush();
      expect(avatarTopbar().hasAttribute('src')).toBe(false);
    });
  });

  it.each([
    ['succeeds', () => Promise.resolve(), 'console.log user signed out'],
    ['fails', () => Promise.reject(fake.cloudError('auth/network-request-failed')), 'console.log error'],
  ])('Log Out that %s is logged', async (_name, outcome, line) => {
    fake.signOut.mockImplementationOnce(outcome);
    open();
    fireEvent.click(document.getElementById('btnLogOut') as HTMLElement);
    await flush();
    expect(fake.signOut).toHaveBeenCalledTimes(1);
    expect(fake.events).toContain(line);
    expect(written.join('\n')).not.toContain(fake.SECRET_REFRESH_TOKEN);
  });
});
