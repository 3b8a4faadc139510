import { act, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { faviconServiceBase } from '../../../configs/faviconService';
import { HostError, hostCall } from '../../../host';
import { allowIconService } from '../../../utils/iconServiceSetting';
import { NO_FAVICON } from './icons';
import SiteIcon from './SiteIcon';
import { keptIconSrc, serviceIconSrc, siteOrigin } from './siteIcons';

vi.mock('../../../host', async (original) => ({
  ...(await original<typeof import('../../../host')>()),
  hostCall: vi.fn(),
}));

afterEach(() => {
  vi.mocked(hostCall).mockReset();
  allowIconService(false);
});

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

  it('shows the kept icon at once and asks nobody', () => {
    const { src } = draw(site);
    expect(src()).toBe(keptIconSrc(origin));
    expect(hostCall).not.toHaveBeenCalled();
  });

  it('shows the globe while the first lookup runs and the icon once it is kept', async () => {
    let answer: (value: unknown) => void = () => undefined;
    vi.mocked(hostCall).mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    const { img, src } = draw(site);
    fireEvent.error(img);
    expect(src()).toBe(NO_FAVICON);
    await settle();
    expect(vi.mocked(hostCall).mock.calls).toEqual([['siteIcon', { origin }]]);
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
    vi.mocked(hostCall).mockImplementationOnce(reply);
    const { img, src } = draw(site);
    fireEvent.error(img);
    await settle();
    expect(src()).toBe(allowed ? serviceIconSrc(origin) : NO_FAVICON);
    fireEvent.error(img);
    expect(src()).toBe(NO_FAVICON);
    fireEvent.error(img);
    expect(src()).toBe(NO_FAVICON);
    expect(hostCall).toHaveBeenCalledTimes(1);
  });

  it('an icon that still fails after the lookup goes to the globe, never round again', async () => {
    vi.mocked(hostCall).mockResolvedValue({ icon: true });
    const { img, src } = draw(site);
    fireEvent.error(img);
    await settle();
    fireEvent.error(img);
    expect(src()).toBe(NO_FAVICON);
    await settle();
    expect(hostCall).toHaveBeenCalledTimes(1);
  });

  it('shortcuts of one site share one lookup; an address that is no website asks nothing', async () => {
    vi.mocked(hostCall).mockResolvedValue({ icon: true });
    const first = draw(site);
    const second = draw('https://A.example/other');
    fireEvent.error(first.img);
    fireEvent.error(second.img);
    await settle();
    expect(hostCall).toHaveBeenCalledTimes(1);
    expect([first.src(), second.src()]).toEqual([keptIconSrc(origin, 1), keptIconSrc(origin, 1)]);

    const script = draw('javascript:alert(1)');
    expect(script.src()).toBe(NO_FAVICON);
    fireEvent.error(script.img);
    await settle();
    expect(hostCall).toHaveBeenCalledTimes(1);
  });
});
