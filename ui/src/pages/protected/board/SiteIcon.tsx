// A website shortcut's icon: the one kept on this machine at once; while the
// first lookup runs, the grey globe; the site's icon as soon as the lookup
// keeps one. When the site has none, the online service's picture if the user
// allowed it, else the globe. A picture that fails moves one step along and
// never back, so nothing is asked twice. Nothing is asked before the shortcut
// comes near the visible part of its line (nearWindow.ts): until then the
// image has no picture.
//
// What the host's cache holds for the site (siteIconStates.ts, asked when the
// icon mounts) skips the steps that cannot show anything: a site kept as
// having no icon goes straight to the service or the globe, one not kept
// straight to its lookup. An icon that comes near while that answer is on
// its way waits for it with no picture; without an answer (the call failed)
// it starts with the kept picture. An icon near from its first drawing
// starts with the kept picture at once and moves on when the answer says so,
// unless that picture has failed by then.
import { useEffect, useRef, useState } from 'react';
import { iconServiceAllowed } from '../../../utils/iconServiceSetting';
import { NO_FAVICON } from './icons';
import { useNearWindow } from './nearWindow';
import { useAskSiteIconState, useSiteIconState, type KnownState } from './siteIconStates';
import { keptIconSrc, lookUpSiteIcon, serviceIconSrc, siteOrigin } from './siteIcons';

type Step =
  | { kind: 'unasked' } // nothing asked for yet
  | { kind: 'kept'; attempt: number }
  | { kind: 'looking' }
  | { kind: 'service' }
  | { kind: 'globe' };

function noOwnIcon(): Step {
  return iconServiceAllowed() ? { kind: 'service' } : { kind: 'globe' };
}

/**
 * Where an icon that is near goes on from `step` now that its site is known
 * as `state`; `step` itself when that changes nothing.
 */
function stepFor(step: Step, state: KnownState): Step {
  const first = step.kind === 'unasked' || (step.kind === 'kept' && step.attempt === 0);
  if (!first || state === 'asking') return step;
  if (state === 'none') return noOwnIcon();
  if (state === 'unknown') return { kind: 'looking' };
  return step.kind === 'unasked' ? { kind: 'kept', attempt: 0 } : step;
}

export default function SiteIcon({ url }: { url: string }) {
  const origin = siteOrigin(url);
  const image = useRef<HTMLImageElement>(null);
  const near = useNearWindow(image);
  const [step, setStep] = useState<Step>(() =>
    origin === null ? { kind: 'globe' } : near ? { kind: 'kept', attempt: 0 } : { kind: 'unasked' },
  );
  useAskSiteIconState(origin);
  const state = useSiteIconState(near ? origin : null);

  const shown = near ? stepFor(step, state) : step;
  // Set while drawing, so that a picture this step skips is never asked for.
  if (shown !== step) setStep(shown);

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

  if (!near || shown.kind === 'unasked') return <img ref={image} alt="link" draggable={false} />;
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
