// Which copy of the account screens' background a window gets, and the full
// picture in place of a sized copy the store cannot give.
import { act, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as fake from '../../test/fakeFacade';
import { renderAppAt } from '../../test/renderApp';
import { FULL_LOGIN_BACKGROUND, loginBackgroundFor } from './loginBackground';

vi.mock('../../cloud/facade', () => import('../../test/fakeFacade'));

describe('loginBackgroundFor', () => {
  it.each([
    // width, height, device pixels per CSS pixel, picture
    [1280, 800, 1, '/img/bg-login-1280.jpg'],
    [800, 1280, 1, '/img/bg-login-1280.jpg'],
    [1281, 800, 1, '/img/bg-login-1920.jpg'],
    [1920, 1200, 1, '/img/bg-login-1920.jpg'],
    [1920, 1080, 1.25, '/img/bg-login-2560.jpg'],
    [1280, 800, 2, '/img/bg-login-2560.jpg'],
    [1920, 1200, 2, '/img/bg-login-3840.jpg'],
    [2560, 1440, 2, FULL_LOGIN_BACKGROUND],
    [3841, 2160, 1, FULL_LOGIN_BACKGROUND],
    [1280, 800, 0, '/img/bg-login-1280.jpg'],
  ])('%i x %i at %f: %s', (width, height, ratio, picture) => {
    expect(loginBackgroundFor(width, height, ratio)).toBe(picture);
  });
});

describe('the account screens background', () => {
  // jsdom loads no pictures: each Image made is kept so that a test can
  // report its load's outcome as the engine would.
  const probes: HTMLImageElement[] = [];
  const RealImage = window.Image;
  beforeEach(() => {
    fake.resetFake();
    localStorage.clear();
    probes.length = 0;
    vi.stubGlobal(
      'Image',
      class extends RealImage {
        constructor() {
          super();
          probes.push(this);
        }
      },
    );
    vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(1280);
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(800);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const background = () => document.querySelector<HTMLElement>('.bg-image')?.style.backgroundImage;

  it.each(['/', '/register', '/reset'])('%s shows the sized copy and keeps it once it loads', async (path) => {
    renderAppAt(path);
    await screen.findByRole('button');
    expect(background()).toBe('url("/img/bg-login-1280.jpg")');
    const probe = probes.find((p) => p.getAttribute('src') === '/img/bg-login-1280.jpg');
    expect(probe).toBeDefined();
    act(() => {
      probe?.dispatchEvent(new Event('load'));
    });
    expect(background()).toBe('url("/img/bg-login-1280.jpg")');
  });

  it('falls back to the full picture when the sized copy is missing', async () => {
    renderAppAt('/');
    await screen.findByRole('button');
    const probe = probes.find((p) => p.getAttribute('src') === '/img/bg-login-1280.jpg');
    act(() => {
      probe?.dispatchEvent(new Event('error'));
    });
    expect(background()).toBe(`url("${FULL_LOGIN_BACKGROUND}")`);
  });
});
