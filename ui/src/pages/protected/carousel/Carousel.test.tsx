import { act, render } from '@testing-library/react';
import { forwardRef, type ComponentProps } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Swiper as SwiperClass } from 'swiper';
import * as fake from '../../../test/fakeFacade';
import { Strings } from '../../../utils/Strings';
import type { NotArrived, TemplateDocument, TextTable, UserDocument } from '../model';
import Carousel, { enableCarouselAutoplay, getImageUrl } from './Carousel';

vi.mock('../../../cloud/facade', () => import('../../../test/fakeFacade'));

// The real carousel, with the props of every drawing recorded.
const swiperProps: Record<string, unknown>[] = [];
vi.mock('swiper/react', async (importOriginal) => {
  const real = await importOriginal<typeof import('swiper/react')>();
  const Recorded = forwardRef<unknown, ComponentProps<typeof real.Swiper>>((props, ref) => {
    swiperProps.push(props);
    return <real.Swiper ref={ref as never} {...props} />;
  });
  return { ...real, Swiper: Recorded };
});

const user = (lang: unknown): UserDocument => ({ nombre: 'Ana', settings: { current_template: '0', lang } });
const premium = (
  n: number,
  paths: (i: number) => Partial<TemplateDocument> = (i) => ({
    img_es: `templates/${101 + i}/preview_es.jpg`,
    img_en: `templates/${101 + i}/preview_en.jpg`,
  }),
): TemplateDocument[] => Array.from({ length: n }, (_, i) => ({ type: 1, name_es: `P${i}`, ...paths(i) }));

let written: string[] = [];
beforeEach(() => {
  fake.resetFake();
  written = fake.recordConsole();
  swiperProps.length = 0;
});

function draw(
  props: { texts?: TextTable; user?: UserDocument | NotArrived; premium?: TemplateDocument[] | NotArrived },
  dashboard = { _isMounted: true },
) {
  const all = {
    texts: Strings.es,
    user: user('es'),
    premium: premium(3),
    ...props,
    isOpen: () => dashboard._isMounted,
  };
  const view = render(<Carousel {...all} />);
  return { ...view, redraw: (next: typeof props) => view.rerender(<Carousel {...all} {...next} />) };
}

/** Lets settled lookups run their callbacks. */
const flush = () => act(async () => {});
const image = (i: number) => document.getElementById(`v${i}`) as HTMLImageElement;
const lookups = () => fake.events.filter((e) => e.startsWith('getDownloadURL ')).map((e) => e.split(' ')[1]);

describe('what the section shows while its data arrives', () => {
  it.each([
    { name: 'nothing arrived', texts: {}, user: '', premium: '', heading: '', loading: '' },
    { name: 'only the premium list', texts: {}, user: '', premium: premium(2), heading: '', loading: '' },
    {
      name: 'only the user document',
      texts: Strings.es,
      user: user('es'),
      premium: '',
      heading: 'Próximas versiones',
      loading: 'Cargando...',
    },
    {
      name: 'both, in English',
      texts: Strings.en,
      user: user('en'),
      premium: premium(2),
      heading: 'Next versions',
      loading: null,
    },
    {
      name: 'both, no premium templates',
      texts: Strings.es,
      user: user('es'),
      premium: [],
      heading: 'Próximas versiones',
      loading: null,
    },
  ] as const)('$name', ({ texts, user: u, premium: p, heading, loading }) => {
    draw({ texts, user: u, premium: p as TemplateDocument[] | NotArrived });
    const section = document.getElementById('versionsList') as HTMLElement;
    expect(section.querySelector('h2')?.textContent).toBe(heading);
    expect(document.getElementById('loadingPremium')?.textContent ?? null).toBe(loading);
    const slides = section.querySelectorAll('.swiper-slide');
    expect(section.querySelector('.swiper') !== null).toBe(loading === null);
    expect(slides).toHaveLength(loading === null ? (p as TemplateDocument[]).length : 0);
  });
});

describe('the carousel', () => {
  it('gets exactly its three settings and runs with the autoplay module and defaults otherwise', () => {
    enableCarouselAutoplay();
    draw({ premium: premium(3) });
    expect(swiperProps).toHaveLength(1);
    const { children, ...settings } = swiperProps[0];
    expect(settings).toEqual({
      spaceBetween: 20,
      slidesPerView: 10,
      autoplay: { delay: 10000, disableOnInteraction: false },
    });
    expect(children).toHaveLength(3);
    const swiper = (document.querySelector('.swiper') as HTMLElement & { swiper: SwiperClass }).swiper;
    expect(swiper.autoplay.running).toBe(true);
    expect(swiper.params).toMatchObject({ speed: 300, loop: false, rewind: false, direction: 'horizontal' });
    expect(swiper.params.autoplay).toMatchObject({ stopOnLastSlide: false, pauseOnMouseEnter: false });
  });

  it('draws one slide per template, in order, each an empty-alt image "v" + index with no source of its own', () => {
    draw({ premium: premium(4, () => ({ img_es: '', img_en: '' })) });
    const images = [...document.querySelectorAll('#versionsList .swiper-slide img')] as HTMLImageElement[];
    expect(images.map((i) => i.id)).toEqual(['v0', 'v1', 'v2', 'v3']);
    for (const i of images) {
      expect(i.getAttribute('alt')).toBe('');
      expect(i.hasAttribute('src')).toBe(false);
    }
  });
});

describe('the preview lookup', () => {
  const urls = (lang: string) => {
    for (let i = 0; i < 3; i++)
      fake.downloadUrls.set(`templates/${101 + i}/preview_${lang}.jpg`, `blob:${101 + i}-${lang}`);
  };

  it.each([
    { lang: 'es', picks: 'es' },
    { lang: 'en', picks: 'en' },
    { lang: 'fr', picks: 'en' },
    { lang: undefined, picks: 'en' },
  ])('language $lang shows the $picks pictures', async ({ lang, picks }) => {
    urls('es');
    urls('en');
    draw({ user: user(lang) });
    await flush();
    expect(lookups()).toEqual([0, 1, 2].map((i) => `templates/${101 + i}/preview_${picks}.jpg`));
    expect([0, 1, 2].map((i) => image(i).getAttribute('src'))).toEqual(
      [0, 1, 2].map((i) => `blob:${101 + i}-${picks}`),
    );
  });

  it('looks up again on every redraw, keeps a source a redraw does not replace, and follows a language change', async () => {
    urls('es');
    urls('en');
    const { redraw } = draw({});
    await flush();
    fake.downloadUrls.clear();
    redraw({ texts: Strings.es });
    await flush();
    expect(lookups()).toHaveLength(6);
    expect(image(0).getAttribute('src')).toBe('blob:101-es');
    expect(written.filter((w) => w.startsWith('["Error"'))).toHaveLength(3);
    urls('en');
    redraw({ user: user('en'), texts: Strings.en });
    await flush();
    expect(image(2).getAttribute('src')).toBe('blob:103-en');
  });

  it('rebuilds the slides from a replaced premium list and looks up the new ones', async () => {
    urls('es');
    const { redraw } = draw({ premium: premium(3) });
    await flush();
    redraw({ premium: premium(1, () => ({ img_es: 'templates/103/preview_es.jpg' })) });
    await flush();
    expect([...document.querySelectorAll('#versionsList .swiper-slide img')].map((i) => i.id)).toEqual(['v0']);
    expect(lookups().slice(3)).toEqual(['templates/103/preview_es.jpg']);
    expect(image(0).getAttribute('src')).toBe('blob:103-es');
  });

  it('skips an empty or absent path, keeping the slide in its place', async () => {
    urls('es');
    draw({
      premium: premium(3, (i) =>
        i === 1 ? { img_es: '' } : i === 2 ? {} : { img_es: 'templates/101/preview_es.jpg' },
      ),
    });
    await flush();
    expect(lookups()).toEqual(['templates/101/preview_es.jpg']);
    expect(document.querySelectorAll('#versionsList .swiper-slide')).toHaveLength(3);
    expect(image(1).hasAttribute('src')).toBe(false);
  });

  it('writes one "Error" line with code and message for a failed lookup and leaves that image alone', async () => {
    fake.downloadUrls.set('templates/101/preview_es.jpg', 'blob:101-es');
    draw({ premium: premium(2) });
    await flush();
    expect(image(0).getAttribute('src')).toBe('blob:101-es');
    expect(image(1).hasAttribute('src')).toBe(false);
    expect(written).toEqual([
      JSON.stringify(['Error', 'storage/object-not-found', 'Firebase: Error (storage/object-not-found).']),
    ]);
  });

  it('a path the storage client refuses at once is logged the same way', () => {
    fake.ref.mockImplementationOnce(() => {
      throw fake.cloudError('storage/invalid-argument', 'bad path');
    });
    getImageUrl('..//x', 'v', 0, () => true);
    expect(written).toEqual([JSON.stringify(['Error', 'storage/invalid-argument', 'bad path'])]);
  });

  it('does nothing while the dashboard is closed', async () => {
    urls('es');
    const dashboard = { _isMounted: false };
    draw({}, dashboard);
    await flush();
    expect(fake.getDownloadURL).not.toHaveBeenCalled();
    expect(image(0).hasAttribute('src')).toBe(false);
  });
});
