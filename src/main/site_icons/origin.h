// Site origins and the web addresses the icon lookup may ask for.
//
// An origin here is always canonical: "http" or "https", "://", the host in
// lower case (an international name in its ASCII form, an IPv6 address in
// brackets), and ":port" only when the port is not the scheme's default. It
// never carries a user name, password, path, query or fragment, so it is the
// whole of what the lookup tells a site and the key under which its icon is
// kept.

#ifndef ORVANTI_MAIN_SITE_ICONS_ORIGIN_H_
#define ORVANTI_MAIN_SITE_ICONS_ORIGIN_H_

#include <optional>
#include <string>
#include <string_view>

namespace orvanti::site_icons {

// The origin of `address` ("https://Example.com:443/a?b" -> "https://example.com"),
// or nullopt when it is not an absolute http or https address with a host.
std::optional<std::string> OriginOf(std::string_view address);

// `text` when it is an origin already written canonically apart from letter
// case and a default port, with at most one trailing "/", and nothing else
// (no path, query, fragment or user name); its canonical form, else nullopt.
std::optional<std::string> ParseOrigin(std::string_view text);

// `reference` (an href as written in a page) resolved against `base`; only
// an http or https result with a host, its fragment removed. nullopt for any
// other scheme (data:, file:, javascript:, ...) or an unparsable address.
std::optional<std::string> Resolve(std::string_view base, std::string_view reference);

// True for an absolute http or https address with a host and no user name
// or password: the only addresses the lookup fetches.
bool IsFetchable(std::string_view address);

// The path under the app's origin from which the page asks for a site's
// icon: kIconPathPrefix followed by the origin, percent-encoded as
// encodeURIComponent does.
inline constexpr std::string_view kIconPathPrefix = "/site-icon/";

// The origin named by `uri`, a request address of the app's scheme
// (`app_origin` + kIconPathPrefix + encoded origin, query and fragment
// ignored); nullopt when `uri` is not such a request or names no origin.
std::optional<std::string> RequestedOrigin(std::string_view uri, std::string_view app_origin);

// True when `uri` is a request address under `app_origin` + kIconPathPrefix.
bool IsIconRequest(std::string_view uri, std::string_view app_origin);

}  // namespace orvanti::site_icons

#endif  // ORVANTI_MAIN_SITE_ICONS_ORIGIN_H_
