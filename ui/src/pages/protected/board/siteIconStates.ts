// What the host's cache holds for each site's icon, told before anything is
// asked for it, so that a website icon goes straight to the step that can
// show it: "kept" (the app's scheme serves the icon), "none" (the site has
// none and is not due to be looked up again), "unknown" (a lookup would run).
// The icons that mount together ask for their sites in one host call
// ("siteIconStates", answered from the cache alone); each icon hears only of
// its own site. Until the answer is in, or when the call fails (logged),
// a site's state is simply not known.
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import { hostCall } from '../../../host';

export type SiteIconState = 'kept' | 'none' | 'unknown';

/** The most origins one call asks about (the host's limit). */
export const MOST_STATE_ORIGINS = 10000;

const states = new Map<string, SiteIconState>();
const listeners = new Map<string, Set<() => void>>();
/** Sites to ask about in the next call. */
let wanted = new Set<string>();
/** Sites asked about whose answer is not in. */
const asking = new Set<string>();
let callQueued = false;

function learn(origin: string, state: SiteIconState | undefined): void {
  if (states.get(origin) === state) return;
  if (state === undefined) states.delete(origin);
  else states.set(origin, state);
  listeners.get(origin)?.forEach((listener) => listener());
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
        const answered = (value as { states?: Record<string, unknown> } | null)?.states ?? {};
        for (const origin of origins) {
          asking.delete(origin);
          const state = Object.hasOwn(answered, origin) ? answered[origin] : undefined;
          if (isState(state)) learn(origin, state);
        }
      },
      (err: unknown) => {
        origins.forEach((origin) => asking.delete(origin));
        console.log('Error', 'site icon states', err instanceof Error ? err.message : String(err));
      },
    );
}

function callNow(): void {
  callQueued = false;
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
  wanted.add(origin);
  if (!callQueued) {
    callQueued = true;
    queueMicrotask(callNow);
  }
}

/** A lookup of `origin` ended: `kept` whether its icon is now kept (else it is asked afresh next time). */
export function lookedUp(origin: string, kept: boolean): void {
  learn(origin, kept ? 'kept' : undefined);
}

/** The state of `origin` once known; undefined before, or for null. */
export function siteIconState(origin: string | null): SiteIconState | undefined {
  return origin === null ? undefined : states.get(origin);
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

/** Asks for `origin`'s state when mounted (or when `origin` changes). */
export function useAskSiteIconState(origin: string | null): void {
  useEffect(() => {
    if (origin !== null) askSiteIconState(origin);
  }, [origin]);
}

/**
 * The state of `origin` as it becomes known, redrawing the caller when it
 * arrives or changes; null watches nothing (an icon not near the window).
 */
export function useSiteIconState(origin: string | null): SiteIconState | undefined {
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
