// One lookup of a site's icon: its front page, the icons that page declares
// (its manifest's too), and /favicon.ico at the origin when none of them
// gives a picture. Everything a site sends is read as data; nothing is run.
//
//   1. GET origin + "/". A failure of the exchange (unreachable, time-out,
//      too large, too many redirects, bad certificate) ends the lookup with
//      no icon. An answer that is not HTML ends it too. An error status
//      (404, 500, ...) counts as a page that declares nothing.
//   2. The declared icons, ordered for `wanted` pixels (OrderForSize), then
//      /favicon.ico at the page's final origin and at the asked one.
//   3. The first at most kMostPictureTries of them whose answer is a 2xx and
//      passes the picture check give the icon.
// All requests of one lookup share one deadline.
//
// Threads: any; blocks the caller for at most the time limit.

#ifndef ORVANTI_MAIN_SITE_ICONS_LOOKUP_H_
#define ORVANTI_MAIN_SITE_ICONS_LOOKUP_H_

#include <chrono>
#include <optional>
#include <string>

#include "site_icons/fetcher.h"
#include "site_icons/picture.h"

namespace orvanti::site_icons {

inline constexpr int kMostPictureTries = 5;

struct LookupOptions {
  std::chrono::milliseconds time_limit{5000};
  int wanted = 64;  // the pixel size the board draws an icon at
};

struct LookupResult {
  std::optional<KeptPicture> icon;
  // True when the site could not be reached at all (perhaps this machine is
  // offline): it says nothing about the site, so it is not remembered.
  bool unreachable = false;
  std::string detail;  // why there is no icon, for a diagnostic line
};

// `origin` must be canonical (origin.h).
LookupResult FindIcon(Fetcher& fetcher, const std::string& origin, const LookupOptions& options);

}  // namespace orvanti::site_icons

#endif  // ORVANTI_MAIN_SITE_ICONS_LOOKUP_H_
