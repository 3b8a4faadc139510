// The dashboard's own chunk: fetched at once after a run that ended signed
// in, and a message in place of an empty window when it cannot be loaded.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SIGNED_IN_HINT } from './nextScreen';

vi.mock('../../cloud/facade', () => import('../../test/fakeFacade'));

type Rtl = typeof import('@testing-library/react');
let rtl: Rtl | null = null;

/**
 * A fresh root (and with it a fresh chunk loader), as at a program start,
 * with the cloud fake and the testing library of the same module graph.
 */
async function freshRoot() {
  vi.resetModules();
  // The fake as the root sees it: the mocked cloud facade of this graph.
  const fake = (await import('../../cloud/facade')) as unknown as typeof import('../../test/fakeFacade');
  fake.resetFake();
  fake.recordConsole();
  const { renderAppAt } = await import('../../test/renderApp');
  rtl = await import('@testing-library/react');
  return { fake, renderAppAt, ...rtl };
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  rtl?.cleanup();
  rtl = null;
  vi.doUnmock('../../dashboardChunk');
});

describe('the dashboard chunk', () => {
  it('is noted for the next start while an account is signed in, and forgotten at sign-out', async () => {
    const { fake, renderAppAt, act } = await freshRoot();
    renderAppAt('/');
    expect(localStorage.getItem(SIGNED_IN_HINT)).toBeNull();
    act(() => fake.emitAuthState(fake.fakeUser));
    expect(localStorage.getItem(SIGNED_IN_HINT)).toBe('1');
    await vi.waitFor(() => expect(document.getElementById('content')).not.toBeNull(), { timeout: 10000 });
    act(() => fake.emitAuthState(null));
    expect(localStorage.getItem(SIGNED_IN_HINT)).toBeNull();
  });

  it('is fetched as the root starts after a run that ended signed in, and only then', async () => {
    const fetched = vi.fn();
    vi.doMock('../../dashboardChunk', () => {
      fetched();
      return { default: () => <div id="content" /> };
    });
    await freshRoot();
    await import('../../App');
    expect(fetched).not.toHaveBeenCalled();

    localStorage.setItem(SIGNED_IN_HINT, '1');
    await freshRoot();
    await import('../../App');
    await vi.waitFor(() => expect(fetched).toHaveBeenCalledTimes(1));
  });

  it.each([
    ['en', 'The board could not be loaded', 'Try again'],
    ['es', 'No se ha podido cargar el tablero', 'Reintentar'],
  ])('that cannot be loaded shows what happened (%s) and a way to try again', async (lang, title, retry) => {
    vi.doMock('../../dashboardChunk', () => {
      throw new Error('the chunk is missing');
    });
    localStorage.setItem('lang', lang);
    const { fake, renderAppAt, act, screen, fireEvent } = await freshRoot();
    renderAppAt('/');
    act(() => fake.emitAuthState(fake.fakeUser));
    expect(await screen.findByRole('heading', { name: title })).toBeTruthy();
    const reload = vi.fn();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload });
    fireEvent.click(screen.getByRole('button', { name: retry }));
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
