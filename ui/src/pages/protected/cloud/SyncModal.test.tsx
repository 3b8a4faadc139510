import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CloudChoice } from '../../../cloud/choice/choice';
import { CopyError } from '../../../cloud/move/copyBoard';
import { Strings } from '../../../utils/Strings';

const run = vi.hoisted((): { choice: CloudChoice; staged: string | null } => ({
  choice: { backend: 'local' },
  staged: null,
}));
vi.mock('../../../cloud/choice/start', () => ({
  runningChoice: () => run.choice,
  stagedCloudConfig: () => run.staged,
}));
const move = vi.hoisted(() => ({
  stage: vi.fn(),
  reloadPage: vi.fn(),
  currentSide: vi.fn(() => ({ here: true })),
  openFirebaseSide: vi.fn(() => Promise.resolve({ there: 'firebase' })),
  openLocalSide: vi.fn(() => Promise.resolve({ there: 'local' })),
  signInOn: vi.fn(),
  copyInto: vi.fn(),
  finishMove: vi.fn(),
  useThisMachineOnly: vi.fn(),
}));
vi.mock('../../../cloud/move/moveSession', () => move);

const { default: SyncModal, REOPEN_KEY } = await import('./SyncModal');

const CONFIG = JSON.stringify({ apiKey: 'k', authDomain: 'd', projectId: 'board-1', storageBucket: 'b', appId: 'a' });
const byId = (id: string) => document.getElementById(id) as HTMLElement;
const flush = () => act(async () => {});
const text = (id: string) => byId(id)?.textContent ?? '';

function type(id: string, value: string) {
  fireEvent.change(byId(id), { target: { value } });
}

async function click(id: string) {
  fireEvent.click(byId(id));
  await flush();
}

beforeEach(() => {
  for (const f of Object.values(move)) f.mockReset();
  move.openFirebaseSide.mockResolvedValue({ there: 'firebase' });
  move.openLocalSide.mockResolvedValue({ there: 'local' });
  move.currentSide.mockReturnValue({ here: true });
  run.choice = { backend: 'local' };
  run.staged = null;
  sessionStorage.clear();
});

describe('on this machine', () => {
  it('says where the board lives; a configuration the host refuses says what is wrong and stays', async () => {
    render(<SyncModal texts={Strings.en} />);
    expect(text('syncWhere')).toBe('Your board lives on this machine only.');
    move.stage.mockResolvedValueOnce({ code: 'missing-field', field: 'appId' });
    type('syncConfigText', '{"apiKey": "k"}');
    await click('btnSyncContinue');
    expect(move.stage).toHaveBeenCalledWith('{"apiKey": "k"}');
    expect(text('syncError')).toBe('appId is missing.');
    expect(move.reloadPage).not.toHaveBeenCalled();
    expect((byId('syncConfigText') as HTMLTextAreaElement).value).toBe('{"apiKey": "k"}');
  });

  it('a staged configuration loads the page again, marked to open the dialog', async () => {
    render(<SyncModal texts={Strings.en} />);
    move.stage.mockResolvedValueOnce(null);
    type('syncConfigText', CONFIG);
    await click('btnSyncContinue');
    expect(move.reloadPage).toHaveBeenCalledOnce();
    expect(sessionStorage.getItem(REOPEN_KEY)).toBe('1');
  });
});

describe('after staging', () => {
  beforeEach(() => {
    run.staged = CONFIG;
  });

  it.each([
    ['sign-in', 'btnSyncSignIn', 'Invalid email', 'Auth Error: '],
    ['sign-up', 'btnSyncCreate', 'Introduzca un email válido', 'Error de registro: '],
  ])(
    'the %s has the account screens’ check and error text, and copies nothing on failure',
    async (_n, button, badMail, prefix) => {
      render(<SyncModal texts={Strings.en} />);
      expect(text('syncAccountTitle')).toContain('the Firebase project board-1');
      type('syncEmail', 'not an address');
      type('syncPassword', 'secret-1');
      await click(button);
      expect(text('syncError')).toBe(badMail);
      move.signInOn.mockRejectedValueOnce(
        Object.assign(new Error('Firebase: Error (auth/wrong-password).'), { code: 'auth/wrong-password' }),
      );
      type('syncEmail', ' ana@example.com ');
      await click(button);
      expect(move.signInOn).toHaveBeenCalledWith(
        { there: 'firebase' },
        'ana@example.com',
        'secret-1',
        button === 'btnSyncCreate',
      );
      expect(text('syncError')).toBe(prefix + 'Firebase: Error (auth/wrong-password).');
      expect(move.copyInto).not.toHaveBeenCalled();
    },
  );

  it('counts the documents, says how far a stopped copy got, keeps nothing; a second try that completes restarts on the project', async () => {
    render(<SyncModal texts={Strings.en} />);
    let report: (p: { phase: 'copy' | 'check'; done: number; total: number }) => void = () => {};
    let fail: (e: unknown) => void = () => {};
    move.copyInto.mockImplementationOnce((_from: unknown, _to: unknown, options: { onProgress: typeof report }) => {
      report = options.onProgress;
      return new Promise((_resolve, reject) => (fail = reject));
    });
    type('syncEmail', 'ana@example.com');
    type('syncPassword', 'secret-1');
    await click('btnSyncSignIn');
    expect(move.copyInto).toHaveBeenCalledWith({ here: true }, { there: 'firebase' }, expect.anything());
    act(() => report({ phase: 'copy', done: 4, total: 9 }));
    expect(text('syncProgressText')).toBe('Copying the board: 4 of 9');
    expect(byId('syncProgress').getAttribute('aria-valuenow')).toBe('4');
    await act(() => {
      fail(new CopyError('copy', 4, 9, new Error('Failed to fetch')));
      return Promise.resolve();
    });
    expect(text('syncFailed')).toBe('The copy stopped after 4 of 9 documents: Failed to fetch');
    expect(screen.getByText(/Your board is as it was/)).toBeTruthy();
    expect(move.finishMove).not.toHaveBeenCalled();

    move.copyInto.mockResolvedValueOnce({ documents: 10, shortcuts: 9, avatar: false });
    await click('btnSyncRetry');
    expect(move.finishMove).toHaveBeenCalledWith('up', CONFIG);
    expect(text('syncRestarting')).toContain('the Firebase project board-1');
  });

  it('opens itself on the load that follows a staging, once', async () => {
    sessionStorage.setItem(REOPEN_KEY, '1');
    const opened: string[] = [];
    document.addEventListener('click', (e) => opened.push((e.target as HTMLElement).id));
    render(<SyncModal texts={Strings.en} />);
    await flush();
    expect(opened).toContain('syncModalOpener');
    expect(sessionStorage.getItem(REOPEN_KEY)).toBeNull();
  });
});

describe('on a Firebase project', () => {
  it('from a configuration file: copies down into this machine, or goes back to this machine only', async () => {
    run.choice = { backend: 'firebase', file: '/c/orvanti/firebase.json', config: { projectId: 'board-1' } };
    render(<SyncModal texts={Strings.en} />);
    expect(text('syncWhere')).toBe('Your board syncs through the Firebase project board-1.');
    await click('btnSyncLocalOnly');
    expect(move.useThisMachineOnly).toHaveBeenCalledOnce();

    await click('btnSyncCopyDown');
    expect(text('syncAccountTitle')).toContain('this machine');
    move.copyInto.mockResolvedValueOnce({ documents: 1, shortcuts: 0, avatar: false });
    type('syncEmail', 'ana@example.com');
    type('syncPassword', 'secret-1');
    await click('btnSyncCreate');
    expect(move.signInOn).toHaveBeenCalledWith({ there: 'local' }, 'ana@example.com', 'secret-1', true);
    expect(move.finishMove).toHaveBeenCalledWith('down', '');
  });

  it('built in: there is no file to remove, so no "Use this machine only"', () => {
    run.choice = { backend: 'firebase', file: null, config: { projectId: 'board-1' } };
    render(<SyncModal texts={Strings.en} />);
    expect(byId('btnSyncLocalOnly')).toBeNull();
  });
});
