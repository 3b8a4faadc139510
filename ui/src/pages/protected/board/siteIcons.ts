// Website icons. The host finds each site's own icon and keeps it on this
// machine; the app's scheme serves a kept one under "/site-icon/" + the
// site's origin (scheme and host only, never the path or the query). When
// none is kept, the host call "siteIcon" looks the site up and answers
// whether an icon is now kept. Only when the user allowed it is a site whose
// own icon could not be found asked of the online service, and then by its
// origin alone.
import { faviconServiceBase } from '../../../configs/faviconService';
import { hostCall } from '../../../host';
import { lookedUp } from './siteIconStates';

/**
 * The origin of a website address, as the host writes it ("https://example.com",
 * ":port" only when not the default); null for anything that is not http or
 * https. An address typed without a scheme counts as https.
 */
export function siteOrigin(address: string): string | null {
  const text = address.trim();
  const hasScheme = /^[a-z][a-z0-9+.-]*:/i.test(text) && !/^[^/:]+:\d+(\/|$)/.test(text);
  let url: URL;
  try {
    url = new URL(hasScheme ? text : `https://${text}`);
  } catch {
    return null;
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.hostname === '') return null;
  return url.origin;
}

/** Where the app's scheme serves the icon kept for `origin`; `attempt` > 0 asks again after an earlier miss. */
export function keptIconSrc(origin: string, attempt = 0): string {
  const path = `/site-icon/${encodeURIComponent(origin)}`;
  return attempt > 0 ? `${path}?v=${attempt}` : path;
}

/** The online service's picture of `origin` (the origin alone, encoded). */
export function serviceIconSrc(origin: string): string {
  return `${faviconServiceBase}/s2/favicons?sz=64&domain_url=${encodeURIComponent(origin)}`;
}

const lookups = new Map<string, Promise<boolean>>();

/**
 * Asks the host to look `origin` up; resolves true once its icon is kept,
 * false when the site has none or the host could not be asked (logged).
 * Shortcuts of one site share one lookup while it runs.
 */
export function lookUpSiteIcon(origin: string): Promise<boolean> {
  let pending = lookups.get(origin);
  if (pending === undefined) {
    pending = hostCall('siteIcon', { origin }).then(
      (value) => {
        const kept = (value as { icon?: unknown } | null)?.icon === true;
        lookedUp(origin, kept);
        return kept;
      },
      (err: unknown) => {
        console.log('Error', 'site icon', err instanceof Error ? err.message : String(err));
        lookedUp(origin, false);
        return false;
      },
    );
    const settled = pending;
    void settled.finally(() => {
      if (lookups.get(origin) === settled) lookups.delete(origin);
    });
    lookups.set(origin, pending);
  }
  return pending;
}
