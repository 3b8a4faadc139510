// A website shortcut's icon: the one kept on this machine at once; while the
// first lookup runs, the grey globe; the site's icon as soon as the lookup
// keeps one. When the site has none, the online service's picture if the user
// allowed it, else the globe. A picture that fails moves one step along and
// never back, so nothing is asked twice. Nothing is asked before the shortcut
// comes near the visible part of its line (nearWindow.ts): until then the
// image has no picture.
import { useEffect, useRef, useState } from 'react';
import { iconServiceAllowed } from '../../../utils/iconServiceSetting';
import { NO_FAVICON } from './icons';
import { useNearWindow } from './nearWindow';
import { keptIconSrc, lookUpSiteIcon, serviceIconSrc, siteOrigin } from './siteIcons';

type Step =
  | { kind: 'kept'; attempt: number }
  | { kind: 'looking' }
  | { kind: 'service' }
  | { kind: 'globe' };

function noOwnIcon(): Step {
  return iconServiceAllowed() ? { kind: 'service' } : { kind: 'globe' };
}

export default function SiteIcon({ url }: { url: string }) {
  const origin = siteOrigin(url);
  const [step, setStep] = useState<Step>(origin === null ? { kind: 'globe' } : { kind: 'kept', attempt: 0 });
  const image = useRef<HTMLImageElement>(null);
  const near = useNearWindow(image);

  useEffect(() => {
    if (step.kind !== 'looking' || origin === null) return;
    let live = true;
    void lookUpSiteIcon(origin).then((kept) => {
      if (live) setStep(kept ? { kind: 'kept', attempt: 1 } : noOwnIcon());
    });
    return () => {
      live = false;
    };
  }, [step.kind, origin]);

  if (!near) return <img ref={image} alt="link" draggable={false} />;
  let src = NO_FAVICON;
  let onError: (() => void) | undefined;
  if (origin !== null && step.kind === 'kept') {
    src = keptIconSrc(origin, step.attempt);
    onError = () => setStep(step.attempt === 0 ? { kind: 'looking' } : noOwnIcon());
  } else if (origin !== null && step.kind === 'service') {
    src = serviceIconSrc(origin);
    onError = () => setStep({ kind: 'globe' });
  }
  return <img ref={image} src={src} alt="link" draggable={false} onError={onError} />;
}
