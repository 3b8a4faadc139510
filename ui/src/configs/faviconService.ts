/**
 * The favicon lookup service's base address compiled into this build (a
 * deployment setting, ORVANTI_FAVICON_BASE at build time), without a trailing
 * slash. The service answers "/s2/favicons?sz=64&domain_url=" + an address
 * with that site's icon.
 */
export const faviconServiceBase: string = __ORVANTI_FAVICON_BASE__;
