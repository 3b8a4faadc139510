import { useEffect, useState } from 'react';

/** The account screens' background at its full size, 4400 × 4400. */
export const FULL_LOGIN_BACKGROUND = '/img/bg-login.jpg';

/**
 * The sized copies the artwork generator makes of it (art/generate.h,
 * kLoginVariants): "/img/bg-login-<size>.jpg", square, smallest first.
 */
export const LOGIN_BACKGROUND_SIZES = [1280, 1920, 2560, 3840];

/**
 * The smallest picture that covers a window of `width` × `height` CSS pixels
 * at `pixelRatio` device pixels each: the square picture is scaled to the
 * window's longer side. Larger windows get the full picture.
 */
export function loginBackgroundFor(width: number, height: number, pixelRatio: number): string {
  const needed = Math.ceil(Math.max(width, height) * (pixelRatio > 0 ? pixelRatio : 1));
  const size = LOGIN_BACKGROUND_SIZES.find((s) => s >= needed);
  return size === undefined ? FULL_LOGIN_BACKGROUND : `/img/bg-login-${size}.jpg`;
}

/**
 * The background address for this window, chosen once as the screen opens.
 * A sized copy that cannot be loaded (the store lacks it) gives way to the
 * full picture.
 */
export function useLoginBackground(): string {
  const [url, setUrl] = useState(() =>
    loginBackgroundFor(window.innerWidth, window.innerHeight, window.devicePixelRatio),
  );
  useEffect(() => {
    if (url === FULL_LOGIN_BACKGROUND) return undefined;
    const probe = new Image();
    let live = true;
    probe.onerror = () => {
      if (live) setUrl(FULL_LOGIN_BACKGROUND);
    };
    probe.src = url;
    return () => {
      live = false;
      probe.onerror = null;
    };
  }, [url]);
  return url;
}
