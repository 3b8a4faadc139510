// The preview strip below the board: one picture for each premium template,
// in a carousel that moves on by one slide every ten seconds and returns to
// the first slide after the last. The previews are pictures only.
//
// The strip appears once both the premium-template list and the user
// document have arrived; until then a loading line stands in its place. The
// slide images get their picture only from the preview lookup, which runs for
// every slide after each redraw of the dashboard; drawing never sets or
// clears an image's source.
import { useEffect } from 'react';
import SwiperCore from 'swiper';
import { Autoplay } from 'swiper/modules';
import { Swiper, SwiperSlide } from 'swiper/react';
import 'swiper/css';
import { showStoredPicture } from '../storedPicture';
import { userLang, type NotArrived, type TemplateDocument, type TextTable, type UserDocument } from '../model';
import './carousel.css';

export interface CarouselProps {
  texts: TextTable;
  user: UserDocument | NotArrived;
  premium: TemplateDocument[] | NotArrived;
  /** Whether the dashboard is still open; no lookup starts once it has closed. */
  isOpen: () => boolean;
}

/** Enables the carousels' automatic advance; run once when the dashboard opens. */
export function enableCarouselAutoplay(): void {
  // eslint-disable-next-line react-hooks/rules-of-hooks -- Swiper's module registration, not a React hook
  SwiperCore.use([Autoplay]);
}

/** The preview path of a template for a language: `img_es` for "es", `img_en` for any other. */
export function previewPath(template: TemplateDocument, lang: string): unknown {
  return lang === 'es' ? template.img_es : template.img_en;
}

/**
 * The preview lookup: puts the picture stored at `url` into the image with
 * id `domref` + `key`. Nothing while the dashboard is closed; an empty or
 * absent path shows no picture.
 */
export function getImageUrl(url: unknown, domref: string, key: number | string, isOpen: () => boolean): void {
  if (!isOpen()) return;
  showStoredPicture(typeof url === 'string' ? url : '', domref + String(key));
}

/** The section `versionsList`: the premium templates' previews. */
export default function Carousel({ texts, user, premium, isOpen }: CarouselProps) {
  const shown = user !== '' && premium !== '';
  const lang = userLang(user);

  // After every redraw (no dependency list on purpose): the lookups are not
  // cached, and a change of language looks up the other pictures.
  useEffect(() => {
    if (user === '' || premium === '') return;
    premium.forEach((template, index) => getImageUrl(previewPath(template, lang), 'v', index, isOpen));
  });

  return (
    <section id="versionsList">
      <h2>{texts.nextVersions}</h2>
      {shown ? (
        <Swiper spaceBetween={20} slidesPerView={10} autoplay={{ delay: 10000, disableOnInteraction: false }}>
          {premium.map((_template, index) => (
            <SwiperSlide key={index}>
              <img id={`v${index}`} alt="" />
            </SwiperSlide>
          ))}
        </Swiper>
      ) : (
        <p id="loadingPremium">{texts.loading}</p>
      )}
    </section>
  );
}
