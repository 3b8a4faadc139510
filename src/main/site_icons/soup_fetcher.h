// The Fetcher over libsoup 3 (the HTTP library WebKitGTK uses): a session of
// its own per calling thread, without a cookie jar or an authentication
// manager, with the system's certificate store (a certificate that does not
// check fails the request), following redirects itself so that each hop is
// checked against the rules.

#ifndef ORVANTI_MAIN_SITE_ICONS_SOUP_FETCHER_H_
#define ORVANTI_MAIN_SITE_ICONS_SOUP_FETCHER_H_

#include <memory>

#include "site_icons/fetcher.h"

namespace orvanti::site_icons {

std::unique_ptr<Fetcher> NewSoupFetcher(FetchRules rules = {});

}  // namespace orvanti::site_icons

#endif  // ORVANTI_MAIN_SITE_ICONS_SOUP_FETCHER_H_
