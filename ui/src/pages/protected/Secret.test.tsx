import { act, fireEvent, render } from '@testing-library/react';
import { createRef } from 'react';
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
  const dashboard = createRef<Secret>();
  const view = render(<Secret ref={dashboard} />);
  return { ...view, dashboard: () => dashboard.current as Secret };
}

/** Lets settled promises run their callbacks. */
const flush = () => act(async () => {});

const backgroundOf = () => (document.getElementById('content') as HTMLElement).style.backgroundImage;

describe('opening', () => {
  it('empties "lang", checks the day, logs the delay, then starts the six subscriptions in order', () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 4, 10, 30, 0, 0) });
    localStorage.setItem('lang', 'en');
    const { dashboard } = open();
    expect(localStorage.getItem('lang')).toBe('');
    expect(dashboard().state.dayBg).toBe(4);
    expect(fake.events).toContain('console.log 1800000');
    const listens = fake.events.filter((e) => e.startsWith('onSnapshot ')).map((e) => e.slice('onSnapshot '.length));
    expect(listens).toEqual(SIX);
    expect(fake.events.indexOf('console.log 1800000')).toBeLessThan(fake.events.indexOf(`onSnapshot ${userPath}`));
    expect(dashboard()._isMounted).toBe(true);
    expect(dashboard().avatarUploadBase64).toBe('');
  });

  it('draws nothing but the black page and the bar before any data arrives', () => {
    open();
    expect(backgroundOf()).toBe('');
    expect(document.querySelectorAll('#folderList .folder')).toHaveLength(0);
    expect(document.getElementById('navbarDropdown')?.textContent).toBe('');
    expect(document.getElementById('versionsList')).not.toBeNull();
  });
});

describe('the day check', () => {
  // [opened at, when the 5th's background first shows]
  const cases: [Date, Date][] = [
    [new Date(2026, 11, 4, 22, 30), new Date(2026, 11, 5, 0, 0)],
    [new Date(2026, 11, 4, 23, 30), new Date(2026, 11, 5, 1, 0)],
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
    const { dashboard } = open();
    act(() => fake.emitDoc(userPath, userDoc('0', lang as string)));
    expect(document.getElementById('btnLogOut')?.textContent).toBe(logOut);
    expect(dashboard().theCurrentUser).toBe(uid);
  });

  it('the latest settings name the template, whatever order the reads complete in', async () => {
    const { dashboard } = open();
    act(() => fake.emitDoc(userPath, userDoc('1')));
    act(() => fake.emitDoc(userPath, userDoc('2')));
    const [first, second] = fake.reads;
    second?.resolve({ name_en: 'two', folders: [] });
    await flush();
    first?.resolve({ name_en: 'one', folders: [] });
    await flush();
    expect(dashboard().state.theTemplate).toMatchObject({ name_en: 'two' });
  });

  it('keeps the template it had when the new one has no document, and says so in the console', async () => {
    const { dashboard } = open();
    act(() => fake.emitDoc(userPath, userDoc('1')));
    fake.reads[0]?.resolve({ name_en: 'one', folders: [] });
    await flush();
    act(() => fake.emitDoc(userPath, userDoc('99')));
    fake.reads[1]?.resolve(undefined);
    await flush();
    expect(dashboard().state.theTemplate).toMatchObject({ name_en: 'one' });
    expect(fake.events).toContain('console.log No such document!');
    expect(backgroundOf()).toContain('/templates/99/');
  });

  it('writes the starting document once when the store confirms the account has none', async () => {
    localStorage.setItem('lang', 'en');
    const { dashboard } = open();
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
    expect(dashboard().state.theUserSettings).toBe('');
  });

  it('a document without settings changes nothing', () => {
    const { dashboard } = open();
    act(() => fake.emitDoc(userPath, { nombre: 'Ana' }));
    expect(dashboard().state.theUserSettings).toBe('');
    expect(fake.reads).toHaveLength(0);
    expect(fake.setDoc).not.toHaveBeenCalled();
  });
});

describe('the lists', () => {
  it('replaces each list whole, with every document id as uid, in delivery order', () => {
    const { dashboard } = open();
    expect(dashboard().state.theLinks).toBe('');
    act(() =>
      fake.emitQuery(shortcutQuery('links'), [
        ['b', { label: 'B' }],
        ['a', { label: 'A' }],
      ]),
    );
    expect(dashboard().state.theLinks).toEqual([
      { label: 'B', uid: 'b' },
      { label: 'A', uid: 'a' },
    ]);
    act(() => fake.emitQuery(shortcutQuery('links'), []));
    expect(dashboard().state.theLinks).toEqual([]);
    act(() => fake.emitQuery(PREMIUM, [['17', { type: 1 }]]));
    act(() => fake.emitQuery(ACTIVE, [['0', { type: 0 }]]));
    expect(dashboard().state.theTemplates).toEqual([{ type: 1 }]);
    expect(dashboard().state.theActiveTemplates).toEqual([{ type: 0, uid: '0' }]);
    expect(dashboard().state.theFolders).toBe('');
  });

  it('a refused query keeps its list as it was and logs the error', () => {
    const { dashboard } = open();
    act(() => fake.failListener(shortcutQuery('folders'), fake.cloudError('failed-precondition', 'needs an index')));
    expect(dashboard().state.theFolders).toBe('');
    expect(written.join('\n')).toContain('failed-precondition');
  });
});

describe('closing', () => {
  it('cancels both timers and all six subscriptions; a late read changes nothing', async () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 4, 10, 30) });
    const { dashboard, unmount } = open();
    act(() => fake.emitDoc(userPath, userDoc('1')));
    act(() => {
      vi.advanceTimersByTime(1_800_000);
    });
    const closed = dashboard();
    const setState = vi.spyOn(closed, 'setState');
    unmount();
    expect(closed._isMounted).toBe(false);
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
    const second = open();
    expect(second.dashboard().state.theUserSettings).toBe('');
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
