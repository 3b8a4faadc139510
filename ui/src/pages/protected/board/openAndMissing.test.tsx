// Opening a shortcut that fails, and shortcuts whose folder or file is gone,
// on the real dashboard with the host calls answering as each test says.
import { act, fireEvent, render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as fake from '../../../test/fakeFacade';
import { Strings } from '../../../utils/Strings';
import Secret from '../Secret';
import { blockOf } from './boardFixture';

vi.mock('../../../cloud/facade', () => import('../../../test/fakeFacade'));
const host = vi.hoisted(() => ({ openPath: vi.fn(), checkPaths: vi.fn() }));
vi.mock('../../../host', async (original) => ({
  ...(await original<typeof import('../../../host')>()),
  openPath: host.openPath,
  checkPaths: host.checkPaths,
}));

const T = Strings.en;
const uid = fake.fakeUser.uid;
const listOf = (kind: string) => `${kind} where id_user == "${uid}" orderBy edit_date desc`;
const flush = () => act(async () => {});
const mine = (label: string, url: string) => ({ id_folder: 0, id_user: uid, label, url });

beforeEach(async () => {
  fake.resetFake();
  fake.recordConsole();
  host.openPath.mockReset().mockResolvedValue(undefined);
  host.checkPaths.mockReset().mockImplementation((paths: string[]) => Promise.resolve(paths.map(() => true)));
  fake.emitAuthState(fake.fakeUser);
  render(<Secret />);
  act(() => fake.emitDoc(`users/${uid}`, { categorias: {}, settings: { current_template: '0', lang: 'en' } }));
  fake.reads[0]?.resolve({ folders: [{ id: 0, img: '1.png', label_en: 'Work' }] });
  await flush();
});

function deliver(kind: string, docs: [string, Record<string, unknown>][]) {
  act(() => fake.emitQuery(listOf(kind), docs));
}

describe('a shortcut that cannot be opened', () => {
  it('shows a dismissable message naming it, and logs the host error', async () => {
    deliver('archivos', [['A1', mine('Plan', '/home/ana/plan.pdf')]]);
    await flush();
    host.openPath.mockRejectedValueOnce({ code: 'host/not-found', message: 'gone' });
    fireEvent.click(blockOf('Plan'));
    await flush();
    expect(host.openPath).toHaveBeenCalledWith('/home/ana/plan.pdf');
    expect(document.getElementById('openFailedNotice')?.textContent).toBe(`${T.openFailed} “Plan”`);
    expect(fake.events).toContain('console.log Error');
    fireEvent.click(document.getElementById('openFailedCloseBtn') as HTMLElement);
    expect(document.getElementById('openFailedNotice')).toBeNull();
  });

  it('an open that succeeds shows nothing', async () => {
    deliver('links', [['L1', mine('Web', 'https://a.example')]]);
    fireEvent.click(blockOf('Web'));
    await flush();
    expect(document.getElementById('openFailedNotice')).toBeNull();
  });
});

describe('a folder or file that is gone', () => {
  const dimmed = () =>
    Array.from(document.querySelectorAll('.acceso.missingTarget .txtCenter')).map((p) => p.getAttribute('data-title'));

  it('is drawn dimmed with a tooltip that says so, from one check of every path; websites are never checked', async () => {
    host.checkPaths.mockImplementation((paths: string[]) => Promise.resolve(paths.map((p) => p !== '/gone')));
    deliver('links', [['L1', mine('Web', 'https://a.example')]]);
    deliver('folders', [
      ['F1', mine('Docs', '/home/ana/Docs')],
      ['F2', mine('Old', '/gone')],
    ]);
    deliver('archivos', [['A1', mine('Again', '/gone')]]);
    await flush();
    expect(dimmed()).toEqual([`Old (${T.notFound})`, `Again (${T.notFound})`]);
    const last = host.checkPaths.mock.calls.at(-1)?.[0] as string[];
    expect(last).toEqual(['/home/ana/Docs', '/gone']);
    expect(host.checkPaths.mock.calls.every(([paths]) => !(paths as string[]).includes('https://a.example'))).toBe(
      true,
    );
  });

  it('is checked again when the window regains focus, and a redraw alone checks nothing', async () => {
    deliver('folders', [['F1', mine('Docs', '/home/ana/Docs')]]);
    deliver('archivos', []);
    await flush();
    const calls = host.checkPaths.mock.calls.length;
    deliver('links', [['L1', mine('Web', 'https://a.example')]]);
    await flush();
    expect(host.checkPaths.mock.calls.length).toBe(calls);
    expect(dimmed()).toEqual([]);
    host.checkPaths.mockResolvedValueOnce([false]);
    act(() => void window.dispatchEvent(new Event('focus')));
    await flush();
    expect(host.checkPaths.mock.calls.length).toBe(calls + 1);
    expect(dimmed()).toEqual([`Docs (${T.notFound})`]);
  });

  it('a path that joins the lists is checked on its own; the others keep their marks until the focus checks them all', async () => {
    host.checkPaths.mockImplementation((paths: string[]) => Promise.resolve(paths.map((p) => p !== '/gone')));
    deliver('folders', [['F1', mine('Old', '/gone')]]);
    deliver('archivos', []);
    await flush();
    expect(dimmed()).toEqual([`Old (${T.notFound})`]);
    host.checkPaths.mockClear();
    host.checkPaths.mockImplementation((paths: string[]) => Promise.resolve(paths.map((p) => p !== '/new/gone')));
    deliver('folders', [
      ['F2', mine('New', '/new/gone')],
      ['F1', mine('Old', '/gone')],
      ['F3', mine('Docs', '/home/ana/Docs')],
    ]);
    await flush();
    expect(host.checkPaths.mock.calls).toEqual([[['/new/gone', '/home/ana/Docs']]]);
    expect(dimmed()).toEqual([`New (${T.notFound})`, `Old (${T.notFound})`]);
    // A path that leaves and comes back is checked afresh.
    deliver('folders', [['F3', mine('Docs', '/home/ana/Docs')]]);
    await flush();
    deliver('folders', [
      ['F3', mine('Docs', '/home/ana/Docs')],
      ['F1', mine('Old', '/gone')],
    ]);
    await flush();
    expect(host.checkPaths.mock.calls.at(-1)).toEqual([['/gone']]);
    expect(dimmed()).toEqual([]);
    act(() => void window.dispatchEvent(new Event('focus')));
    await flush();
    expect(host.checkPaths.mock.calls.at(-1)).toEqual([['/home/ana/Docs', '/gone']]);
  });

  it('a host that cannot check marks nothing', async () => {
    host.checkPaths.mockRejectedValue({ code: 'host/bad-request', message: 'no such call' });
    deliver('folders', [['F1', mine('Docs', '/home/ana/Docs')]]);
    await flush();
    expect(dimmed()).toEqual([]);
  });
});
