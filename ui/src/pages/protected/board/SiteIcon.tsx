// A website shortcut's icon: the one kept on this machine at once; while the
// first lookup runs, the grey globe; the site's icon as soon as the lookup
// keeps one. When the site has none, the online service's picture if the user
// allowed it, else the globe. A picture that fails moves one step along and
// never back, so nothing is asked twice. Nothing is asked before the shortcut
// comes near the visible part of its line (nearWindow.ts): until then the
// image has no picture.
//
// What the host's cache holds for the site (siteIconStates.ts) skips the
// steps that cannot show anything: a site kept as having no icon goes
// straight to the service or the globe, one never looked up straight to its
// lookup. Until that is known the icon starts with the kept picture, and
// moves on as soon as it is known, if that picture has not failed by then.
import { useEffect, useRef, useState } from 'react';
import { iconServiceAllowed } from '../../../utils/iconServiceSetting';
import { NO_FAVICON } from './icons';
import { useNearWindow } from './nearWindow';
import { useAskSiteIconState, useSiteIconState, type SiteIconState } from './siteIconStates';
import { keptIconSrc, lookUpSiteIcon, serviceIconSrc, siteOrigin } from './siteIcons';

type Step =
  | { kind: 'kept'; attempt: number }
  | { kind: 'looking' }
  | { kind: 'service' }
  | { kind: 'globe' };

function noOwnIcon(): Step {
  return iconServiceAllowed() ? { kind: 'service' } : { kind: 'globe' };
}

/** The first step for a site the cache holds as `state`. */
function firstStep(state: Exclude<SiteIconState, 'kept'>): Step {
  return state === 'none' ? noOwnIcon() : { kind: 'looking' };
}

export default function SiteIcon({ url }: { url: string }) {
  const origin = siteOrigin(url);
  const [step, setStep] = useState<Step>(origin === null ? { kind: 'globe' } : { kind: 'kept', attempt: 0 });
  const image = useRef<HTMLImageElement>(null);
  const near = useNearWindow(image);
  useAskSiteIconState(origin);
  const state = useSiteIconState(near ? origin : null);

  let shown = step;
  if (near && step.kind === 'kept' && step.attempt === 0 && state !== undefined && state !== 'kept') {
    // Set while drawing, so the kept picture is never asked for.
    shown = firstStep(state);
    setStep(shown);
  }

  useEffect(() => {
    if (!near || step.kind !== 'looking' || origin === null) return;
    let live = true;
    void lookUpSiteIcon(origin).then((kept) => {
      if (live) setStep(kept ? { kind: 'kept', attempt: 1 } : noOwnIcon());
    });
    return () => {
      live = false;
    };
  }, [near, step.kind, origin]);

  if (!near) return <img ref={image} alt="link" draggable={false} />;
  let src = NO_FAVICON;
  let onError: (() => void) | undefined;
  if (origin !== null && shown.kind === 'kept') {
    const { attempt } = shown;
    src = keptIconSrc(origin, attempt);
    onError = () => setStep(attempt === 0 ? { kind: 'looking' } : noOwnIcon());
  } else if (origin !== null && shown.kind === 'service') {
    src = serviceIconSrc(origin);
    onError = () => setStep({ kind: 'globe' });
  }
  return <img ref={image} src={src} alt="link" draggable={false} onError={onError} />;
}
