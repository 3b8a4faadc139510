/*
 * Connects the page to the site-icon service through two router calls and a wrapper around the
 * scheme handler. "siteIcon" hands one origin to Get, "siteIconStates" only reads StateOf for a
 * list, and the wrapper answers icon addresses from Kept. Both calls take an origin only when
 * ParseOrigin gives back the same text. The handlers share ownership of the service, so it lives
 * as long as they do.
 */
#include "site_icons/site_icon_calls.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/envelope.h"
#include "site_icons/origin.h"

namespace orvanti::site_icons {
namespace {

const char* StateName(SiteIcons::State state) {
  switch (state) {
    case SiteIcons::State::kKept:
      return "kept";
    case SiteIcons::State::kNone:
      return "none";
    case SiteIcons::State::kUnknown:
      break;
  }
  return "unknown";
}

// The origins of a "siteIconStates" call, or nullopt when they are not a list
// of at most kMostStateOrigins canonical origins.
std::optional<std::vector<std::string>> StateOrigins(const nlohmann::json& args) {
  const auto it = args.find("origins");
  // A list of exactly kMostStateOrigins passes, and an empty one gives an empty vector, not
  // nullopt.
  if (it == args.end() || !it->is_array() || it->size() > kMostStateOrigins) return std::nullopt;
  std::vector<std::string> origins;
  origins.reserve(it->size());
  for (const auto& item : *it) {
    if (!item.is_string()) return std::nullopt;
    const auto& text = item.get_ref<const std::string&>();
    // One comparison refuses both text that does not parse and text that parses to another
    // spelling.
    if (ParseOrigin(text) != text) return std::nullopt;
    origins.push_back(text);
  }
  return origins;
}

}  // namespace

void AddSiteIconCalls(bridge::Router& router, std::shared_ptr<SiteIcons> icons) {
  router.AddInlineMethod("siteIcon", [icons](const bridge::Envelope& env, bridge::Settle settle) {
    // Only an origin written canonically: what the page sends is exactly
    // the key of the icon it will ask the scheme for.
    std::optional<std::string> canonical;
    if (auto it = env.args.find("origin"); it != env.args.end() && it->is_string()) {
      const auto& text = it->get_ref<const std::string&>();
      if (ParseOrigin(text) == text) canonical = text;
    }
    if (!canonical) {
      settle(bridge::ErrorReply(env.id, "host/bad-request",
                                "siteIcon takes the origin of an http or https site (scheme and host)"));
      return;
    }
    // Copied because the callback may run on a lookup thread after this handler, and the envelope
    // it refers to, are gone.
    const auto id = env.id;
    icons->Get(*canonical, [id, settle](std::optional<std::string> png) {
      settle(bridge::ValueReply(id, {{"icon", png.has_value()}}));
    });
  });
  router.AddWorkerMethod("siteIconStates", [icons](const bridge::Envelope& env) -> bridge::Router::WorkerResult {
    const auto origins = StateOrigins(env.args);
    if (!origins) {
      return bridge::ErrorReply(env.id, "host/bad-request",
                                "siteIconStates takes a list of at most " + std::to_string(kMostStateOrigins) +
                                    " origins of http or https sites (scheme and host)");
    }
    nlohmann::json states = nlohmann::json::object();
    for (const auto& origin : *origins) {
      // A repeated origin is read from the cache once and gives one key in the reply.
      if (!states.contains(origin)) states[origin] = StateName(icons->StateOf(origin));
    }
    return bridge::ValueReply(env.id, {{"states", std::move(states)}});
  });
}

shell::SchemeHandler ServeKeptIcons(shell::SchemeHandler next, std::shared_ptr<SiteIcons> icons,
                                    std::string app_origin) {
  return [next = std::move(next), icons = std::move(icons),
          app_origin = std::move(app_origin)](std::string_view uri) -> std::optional<shell::SchemeAnswer> {
    // Without a `next`, other addresses get no answer. Below this line nothing reaches `next`, so
    // a bad or unkept icon address fails here.
    if (!IsIconRequest(uri, app_origin)) return next ? next(uri) : std::nullopt;
    auto origin = RequestedOrigin(uri, app_origin);
    if (!origin) return std::nullopt;
    auto png = icons->Kept(*origin);
    if (!png) return std::nullopt;
    return shell::SchemeAnswer{std::move(*png), "image/png"};
  };
}

}  // namespace orvanti::site_icons
