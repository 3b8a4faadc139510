// Where the page meets the site-icon service:
//
//   - the app's scheme answers kIconPathPrefix + an encoded origin (origin.h)
//     with the icon kept for that origin, as image/png, from the cache only:
//     an icon that is not kept fails like any unknown address, and asking
//     never touches the network (a kept icon due for a refresh gets one in
//     the background);
//   - the host call "siteIcon" with args {"origin": "<canonical origin>"}
//     looks the site up when its icon is not kept (or answers from the cache)
//     and settles with {"icon": true} once an icon is kept, {"icon": false}
//     when the site has none (or it could not be had). A bad argument is
//     host/bad-request. The page then asks the scheme again.
//   - the host call "siteIconStates" with args {"origins": [canonical
//     origins]} (at most kMostStateOrigins) settles with {"states": {origin:
//     "kept" | "none" | "unknown"}}: what "siteIcon" would find for each from
//     the cache alone (SiteIcons::StateOf), so that the page asks the scheme
//     only for kept icons and looks up only the unknown sites. It reads the
//     cache's file headers on a router worker, starts no lookup and touches
//     no network. A list that is not all canonical origins is refused whole
//     (host/bad-request).
//
// Threads: the scheme and "siteIcon" run on the main thread and never block
// on the network; "siteIcon" settles later from a lookup thread.

#ifndef ORVANTI_MAIN_SITE_ICONS_SITE_ICON_CALLS_H_
#define ORVANTI_MAIN_SITE_ICONS_SITE_ICON_CALLS_H_

#include <memory>
#include <string>

#include "bridge/router.h"
#include "shell/window_shell.h"
#include "site_icons/service.h"

namespace orvanti::site_icons {

// The most origins one "siteIconStates" call may ask about.
inline constexpr size_t kMostStateOrigins = 10000;

// Registers "siteIcon" and "siteIconStates" on `router`; the handler holds `icons` for as long as
// the router's table or a queued call does.
void AddSiteIconCalls(bridge::Router& router, std::shared_ptr<SiteIcons> icons);

// `next` with the icon requests under `app_origin` answered from `icons`'s
// cache first; every other request goes to `next`.
shell::SchemeHandler ServeKeptIcons(shell::SchemeHandler next, std::shared_ptr<SiteIcons> icons,
                                    std::string app_origin);

}  // namespace orvanti::site_icons

#endif  // ORVANTI_MAIN_SITE_ICONS_SITE_ICON_CALLS_H_
