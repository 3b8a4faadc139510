import { act, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { faviconServiceBase } from '../../../configs/faviconService';
import { HostError, hostCall } from '../../../host';
import { allowIconService } from '../../../utils/iconServiceSetting';
import { NO_FAVICON } from './icons';
import { NearWindowContext, type NearWatcher } from './nearWindow';
import SiteIcon from './SiteIcon';
import { askSiteIconState, forgetSiteIconStates } from './siteIconStates';
import { keptIconSrc, serviceIconSrc, siteOrigin } from './siteIcons';

vi.mock('../../../host', async (original) => ({
  ...(await original<typeof import('../../../host')>()),
  hostCall: vi.fn(),
}));

/**
 * What the host answers to each method. Unless a test says, "siteIconStates"
 * is never answered and a lookup finds no icon (a lookup left running would
 * be shared by the next test).
 */
const answers = new Map<string, (args: Record<string, unknown>) => Promise<unknown>>();
const byDefault = (method: string) =>
  method === 'siteIconStates' ? new Promise<unknown>(() => undefined) : Promise.resolve({ icon: false });

beforeEach(() => {
  vi.mocked(hostCall).mockImplementation((method, args = {}) => answers.get(method)?.(args) ?? byDefault(method));
});

afterEach(() => {
  vi.mocked(hostCall).mockReset();
  answers.clear();
  forgetSiteIconStates();
  allowIconService(false);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** The calls of `method` the host received, by their arguments. */
const callsOf = (method: string) =>
  vi.mocked(hostCall).mock.calls.filter(([m]) => m === method).map(([, args]) => args);

describe('siteOrigin', () => {
  it.each([
    ['https://a.example/p?token=secret#x', 'https://a.example'],
    ['HTTPS://A.Example:443/', 'https://a.example'],
    ['http://a.example:8080/x', 'http://a.example:8080'],
    ['http://user:pw@a.example/', 'http://a.example'],
    ['http://[::1]:3000/', 'http://[::1]:3000'],
    ['https://bücher.de/', 'https://xn--bcher-kva.de'],
    ['www.a.example/p', 'https://www.a.example'],
    ['localhost:8123/x', 'https://localhost:8123'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['data:image/png;base64,AA', null],
    ['mailto:ana@a.example', null],
    ['', null],
  ])('%j is the site %j', (address, origin) => {
    expect(siteOrigin(address)).toBe(origin);
  });

  it('gives the service the origin alone, encoded', () => {
    expect(faviconServiceBase).not.toMatch(/\/$/);
    expect(serviceIconSrc('https://a.example:8443')).toBe(
      `${faviconServiceBase}/s2/favicons?sz=64&domain_url=https%3A%2F%2Fa.example%3A8443`,
    );
    expect(keptIconSrc('http://[::1]:3000')).toBe('/site-icon/http%3A%2F%2F%5B%3A%3A1%5D%3A3000');
    expect(keptIconSrc('https://a.example', 2)).toBe('/site-icon/https%3A%2F%2Fa.example?v=2');
  });
});

function draw(url: string) {
  const { container } = render(<SiteIcon url={url} />);
  const img = container.querySelector('img') as HTMLImageElement;
  return { img, src: () => img.getAttribute('src') };
}

/** Lets the lookup's promise settle and React draw. */
async function settle() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

describe('SiteIcon', () => {
  const site = 'https://a.example/p?token=secret';
  const origin = 'https://a.example';

  it('shows the kept icon at once and looks nothing up', async () => {
    const { src } = draw(site);
    expect(src()).toBe(keptIconSrc(origin));
    await settle();
    expect(callsOf('siteIcon')).toEqual([]);
  });

  it('shows the globe while the first lookup runs and the icon once it is kept', async () => {
    let answer: (value: unknown) => void = () => undefined;
    answers.set('siteIcon', () => new Promise((resolve) => (answer = resolve)));
    const { img, src } = draw(site);
    fireEvent.error(img);
    expect(src()).toBe(NO_FAVICON);
    await settle();
    expect(callsOf('siteIcon')).toEqual([{ origin }]);
    answer({ icon: true });
    await settle();
    expect(src()).toBe(keptIconSrc(origin, 1));
  });

  it.each([
    ['the site has no icon', false, () => Promise.resolve({ icon: false })],
    ['the host cannot be asked', false, () => Promise.reject(new HostError({ code: 'host/x', message: 'x' }))],
    ['the site has no icon, switch on', true, () => Promise.resolve({ icon: false })],
  ])('%s: the globe, or the service by origin only when allowed', async (_name, allowed, reply) => {
    allowIconService(allowed);
    answers.set('siteIcon', reply);
    const { img, src } = draw(site);
    fireEvent.error(img);
    await settle();
    expect(src()).toBe(allowed ? serviceIconSrc(origin) : NO_FAVICON);
    fireEvent.error(img);
    expect(src()).toBe(NO_FAVICON);
    fireEvent.error(img);
    expect(src()).toBe(NO_FAVICON);
    expect(callsOf('siteIcon')).toHaveLength(1);
  });

  it('an icon that still fails after the lookup goes to the globe, never round again', async () => {
    answers.set('siteIcon', () => Promise.resolve({ icon: true }));
    const { img, src } = draw(site);
    fireEvent.error(img);
    await settle();
    fireEvent.error(img);
    expect(src()).toBe(NO_FAVICON);
    await settle();
    expect(callsOf('siteIcon')).toHaveLength(1);
  });

  it('shortcuts of one site share one lookup; an address that is no website asks nothing', async () => {
    answers.set('siteIcon', () => Promise.resolve({ icon: true }));
    const first = draw(site);
    const second = draw('https://A.example/other');
    fireEvent.error(first.img);
    fireEvent.error(second.img);
    await settle();
    expect(callsOf('siteIcon')).toHaveLength(1);
    expect([first.src(), second.src()]).toEqual([keptIconSrc(origin, 1), keptIconSrc(origin, 1)]);

    const script = draw('javascript:alert(1)');
    expect(script.src()).toBe(NO_FAVICON);
    fireEvent.error(script.img);
    await settle();
    expect(callsOf('siteIcon')).toHaveLength(1);
  });
});

describe('SiteIcon with what the host keeps for the site', () => {
  const site = 'https://a.example/p?token=secret';
  const origin = 'https://a.example';
  const statesAre = (states: Record<string, string>) =>
    answers.set('siteIconStates', () => Promise.resolve({ states }));

  it.each([
    ['kept', false, [keptIconSrc(origin)], 0],
    ['none', false, [NO_FAVICON], 0],
    ['none', true, [serviceIconSrc(origin)], 0],
    ['unknown', false, [NO_FAVICON, keptIconSrc(origin, 1)], 1],
    ['unknown', true, [NO_FAVICON, keptIconSrc(origin, 1)], 1],
  ])('known as %s (service allowed: %s) before it shows: draws %j, looks up %i times', async (state, allowed, sources, lookups) => {
    allowIconService(allowed);
    statesAre({ [origin]: state });
    answers.set('siteIcon', () => Promise.resolve({ icon: true }));
    askSiteIconState(origin);
    await settle();
    const { container } = render(<SiteIcon url={site} />);
    const img = container.querySelector('img') as HTMLImageElement;
    const seen = [img.getAttribute('src')];
    const watch = new MutationObserver(() => seen.push(img.getAttribute('src')));
    watch.observe(img, { attributes: true, attributeFilter: ['src'] });
    await settle();
    watch.disconnect();
    expect(seen).toEqual(sources);
    expect(callsOf('siteIcon')).toHaveLength(lookups);
  });

  it('a state that comes late moves on from the kept picture still loading', async () => {
    let answer: (value: unknown) => void = () => undefined;
    answers.set('siteIconStates', () => new Promise((resolve) => (answer = resolve)));
    const { src } = draw(site);
    await settle();
    expect(src()).toBe(keptIconSrc(origin));
    answer({ states: { [origin]: 'unknown' } });
    await settle();
    expect(src()).toBe(NO_FAVICON);
    expect(callsOf('siteIcon')).toEqual([{ origin }]);
  });

  it('a state that comes after the kept picture failed changes nothing: no step is asked twice or skipped back', async () => {
    let answer: (value: unknown) => void = () => undefined;
    answers.set('siteIconStates', () => new Promise((resolve) => (answer = resolve)));
    answers.set('siteIcon', () => Promise.resolve({ icon: true }));
    const { img, src } = draw(site);
    await settle();
    fireEvent.error(img);
    await settle();
    expect(src()).toBe(keptIconSrc(origin, 1));
    answer({ states: { [origin]: 'none' } });
    await settle();
    expect(src()).toBe(keptIconSrc(origin, 1));
    expect(callsOf('siteIcon')).toHaveLength(1);
  });

  it.each([
    ['the call fails', () => Promise.reject(new HostError({ code: 'host/x', message: 'x' }))],
    ['the answer names other sites', () => Promise.resolve({ states: { 'https://b.example': 'none' } })],
    ['the answer is no list of states', () => Promise.resolve({ states: { [origin]: 'maybe' } })],
  ])('%s: as without it, the kept picture first, then the lookup', async (_name, reply) => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    answers.set('siteIconStates', reply);
    answers.set('siteIcon', () => Promise.resolve({ icon: false }));
    const { img, src } = draw(site);
    await settle();
    expect(src()).toBe(keptIconSrc(origin));
    fireEvent.error(img);
    await settle();
    expect(src()).toBe(NO_FAVICON);
    expect(callsOf('siteIcon')).toEqual([{ origin }]);
    log.mockRestore();
  });

  it('the icons drawn together ask in one call, each site once; a lookup that keeps an icon is remembered', async () => {
    statesAre({ [origin]: 'unknown', 'http://b.example:8080': 'kept' });
    answers.set('siteIcon', () => Promise.resolve({ icon: true }));
    render(
      <>
        <SiteIcon url={site} />
        <SiteIcon url="https://A.example/other" />
        <SiteIcon url="http://b.example:8080/x" />
        <SiteIcon url="javascript:alert(1)" />
      </>,
    );
    await settle();
    await settle();
    expect(callsOf('siteIconStates')).toEqual([{ origins: [origin, 'http://b.example:8080'] }]);
    expect(callsOf('siteIcon')).toEqual([{ origin }]);

    // Drawn again later: the kept one is known and nobody is asked.
    const again = draw(site);
    await settle();
    expect(again.src()).toBe(keptIconSrc(origin));
    expect(callsOf('siteIconStates')).toHaveLength(1);
    expect(callsOf('siteIcon')).toHaveLength(1);
  });

  it('an answer read before a lookup kept the icon does not undo it', async () => {
    const replies: ((value: unknown) => void)[] = [];
    answers.set('siteIconStates', () => new Promise((resolve) => replies.push(resolve)));
    let lookupEnds: () => void = () => undefined;
    answers.set('siteIcon', () => new Promise((resolve) => (lookupEnds = () => resolve({ icon: true }))));
    draw(site);
    await settle();
    replies[0]({ states: { [origin]: 'unknown' } });
    await settle();
    const second = draw(site); // shares the lookup, and asks again meanwhile
    await settle();
    lookupEnds();
    await settle();
    replies[1]({ states: { [origin]: 'unknown' } });
    await settle();
    const third = draw(site);
    await settle();
    expect([second.src(), third.src()]).toEqual([keptIconSrc(origin, 1), keptIconSrc(origin)]);
    expect(callsOf('siteIcon')).toHaveLength(1);
    expect(callsOf('siteIconStates')).toHaveLength(2);
  });

  /** An icon in a line whose watcher says it is near only when the test says. */
  function drawInLine(url: string) {
    vi.stubGlobal('IntersectionObserver', class {});
    let near: () => void = () => undefined;
    const watcher: NearWatcher = {
      watch: (_element, onNear) => {
        near = onNear;
        return () => undefined;
      },
      attach: () => undefined,
      detach: () => undefined,
    };
    const { container } = render(
      <NearWindowContext.Provider value={watcher}>
        <SiteIcon url={url} />
      </NearWindowContext.Provider>,
    );
    const img = container.querySelector('img') as HTMLImageElement;
    const seen: (string | null)[] = [];
    new MutationObserver(() => seen.push(img.getAttribute('src'))).observe(img, { attributeFilter: ['src'] });
    return { img, seen, comeNear: () => act(() => near()) };
  }

  it('an icon far from the window is not looked up, whatever its state, until it comes near', async () => {
    statesAre({ [origin]: 'unknown' });
    const { img, comeNear } = drawInLine(site);
    await settle();
    expect(callsOf('siteIconStates')).toEqual([{ origins: [origin] }]);
    expect(img.getAttribute('src')).toBeNull();
    expect(callsOf('siteIcon')).toEqual([]);
    comeNear();
    await settle();
    expect(callsOf('siteIcon')).toEqual([{ origin }]);
    expect(img.getAttribute('src')).toBe(NO_FAVICON);
  });

  it.each([
    ['kept', () => Promise.resolve({ states: { [origin]: 'kept' } }), [keptIconSrc(origin)]],
    ['none', () => Promise.resolve({ states: { [origin]: 'none' } }), [serviceIconSrc(origin)]],
    ['the call fails', () => Promise.reject(new HostError({ code: 'host/x', message: 'x' })), [keptIconSrc(origin)]],
  ])('near while its state is asked for, it waits with no picture: %s gives %j', async (_name, reply, sources) => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    allowIconService(true);
    let answer: () => void = () => undefined;
    answers.set('siteIconStates', () => new Promise((resolve) => (answer = () => resolve(reply()))));
    const { img, seen, comeNear } = drawInLine(site);
    await settle();
    comeNear();
    await settle();
    expect(img.getAttribute('src')).toBeNull();
    answer();
    await settle();
    expect(seen).toEqual(sources);
    expect(callsOf('siteIcon')).toEqual([]);
  });
});
