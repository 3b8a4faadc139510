// What the host's cache holds for each site's icon, told before anything is
// asked for it, so that a website icon goes straight to the step that can
// show it: "kept" (the app's scheme serves the icon), "none" (the site has
// none and is not due to be looked up again), "unknown" (a lookup would run).
// The icons that mount together ask for their sites in one host call
// ("siteIconStates", answered from the cache alone); each icon hears only of
// its own site. While the answer is on its way a site is "asking"; when the
// call fails (logged) or does not name it, its state is not known.
import { useCallback, useLayoutEffect, useSyncExternalStore } from 'react';
import { hostCall } from '../../../host';

export type SiteIconState = 'kept' | 'none' | 'unknown';
/** What an icon can know of its site: undefined when nothing is known or asked. */
export type KnownState = SiteIconState | 'asking' | undefined;

/** The most origins one call asks about (the host's limit). */
export const MOST_STATE_ORIGINS = 10000;

const states = new Map<string, SiteIconState>();
const listeners = new Map<string, Set<() => void>>();
/** Sites to ask about in the call queued for them (one is queued while this is not empty). */
let wanted = new Set<string>();
/** Sites asked about whose answer is not in. */
const asking = new Set<string>();

function tell(origin: string): void {
  listeners.get(origin)?.forEach((listener) => listener());
}

function learn(origin: string, state: SiteIconState | undefined): void {
  if (states.get(origin) === state) return;
  if (state === undefined) states.delete(origin);
  else states.set(origin, state);
  tell(origin);
}

/**
 * The answer for `origin` is in, or will not come: `state` when it named one.
 * A kept icon stays kept (an answer read before a lookup kept it says less).
 */
function answered(origin: string, state: SiteIconState | undefined): void {
  asking.delete(origin);
  if (states.get(origin) === 'kept') return;
  if (state !== undefined) learn(origin, state);
  else if (!states.has(origin)) tell(origin); // no longer "asking"
}

function isState(value: unknown): value is SiteIconState {
  return value === 'kept' || value === 'none' || value === 'unknown';
}

function ask(origins: string[]): void {
  origins.forEach((origin) => asking.add(origin));
  // A host call that throws at once fails like one that rejects.
  void Promise.resolve()
    .then(() => hostCall('siteIconStates', { origins }))
    .then(
      (value) => {
        const got = (value as { states?: Record<string, unknown> } | null)?.states ?? {};
        for (const origin of origins) {
          const state = Object.hasOwn(got, origin) ? got[origin] : undefined;
          answered(origin, isState(state) ? state : undefined);
        }
      },
      (err: unknown) => {
        console.log('Error', 'site icon states', err instanceof Error ? err.message : String(err));
        origins.forEach((origin) => answered(origin, undefined));
      },
    );
}

function callNow(): void {
  const origins = [...wanted];
  wanted = new Set();
  for (let at = 0; at < origins.length; at += MOST_STATE_ORIGINS) ask(origins.slice(at, at + MOST_STATE_ORIGINS));
}

/**
 * Asks for `origin`'s state in the call that goes once the current work is
 * done (every icon mounted in the same render asks in that one call). A
 * kept icon stays kept; any other state is asked afresh, as it may change.
 */
export function askSiteIconState(origin: string): void {
  if (states.get(origin) === 'kept' || asking.has(origin) || wanted.has(origin)) return;
  if (wanted.size === 0) queueMicrotask(callNow);
  wanted.add(origin);
}

/** A lookup of `origin` ended: `kept` whether its icon is now kept (else it is asked afresh next time). */
export function lookedUp(origin: string, kept: boolean): void {
  learn(origin, kept ? 'kept' : undefined);
}

/** What is known of `origin` now (undefined for null). */
export function siteIconState(origin: string | null): KnownState {
  if (origin === null) return undefined;
  return states.get(origin) ?? (asking.has(origin) || wanted.has(origin) ? 'asking' : undefined);
}

function listen(origin: string, listener: () => void): () => void {
  let set = listeners.get(origin);
  if (set === undefined) {
    set = new Set();
    listeners.set(origin, set);
  }
  set.add(listener);
  return () => {
    set.delete(listener);
    if (set.size === 0) listeners.delete(origin);
  };
}

/** Asks for `origin`'s state when mounted (or when `origin` changes), before the first paint. */
export function useAskSiteIconState(origin: string | null): void {
  useLayoutEffect(() => {
    if (origin !== null) askSiteIconState(origin);
  }, [origin]);
}

/**
 * What is known of `origin`, redrawing the caller when its answer arrives or
 * its state changes; null watches nothing (an icon not near the window).
 */
export function useSiteIconState(origin: string | null): KnownState {
  const subscribe = useCallback(
    (listener: () => void) => (origin === null ? () => undefined : listen(origin, listener)),
    [origin],
  );
  return useSyncExternalStore(subscribe, () => siteIconState(origin));
}

/** Forgets everything (tests). */
export function forgetSiteIconStates(): void {
  states.clear();
  asking.clear();
  wanted.clear();
}
