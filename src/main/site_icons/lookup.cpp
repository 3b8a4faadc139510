/*
 * Fetches a site's front page, gathers the icon addresses it leads to in one ranked list and asks
 * for them in turn until one passes CheckPicture. All requests go through the caller's Fetcher and
 * share one deadline set at the start. A page that cannot be fetched or is not HTML ends the
 * lookup early; an error status just leaves the list to the /favicon.ico fallbacks.
 */
#include "site_icons/lookup.h"

#include <algorithm>
#include <vector>

#include "site_icons/declarations.h"
#include "site_icons/origin.h"

namespace orvanti::site_icons {
namespace {

constexpr std::string_view kAcceptPage = "text/html,application/xhtml+xml;q=0.9,*/*;q=0.1";
constexpr std::string_view kAcceptPicture = "image/*;q=0.9,*/*;q=0.1";
constexpr std::string_view kAcceptManifest = "application/manifest+json,application/json;q=0.9,*/*;q=0.1";

bool IsHtml(const std::string& type) {
  return type == "text/html" || type == "application/xhtml+xml";
}

bool IsSuccess(int status) { return status >= 200 && status < 300; }

}  // namespace

LookupResult FindIcon(Fetcher& fetcher, const std::string& origin, const LookupOptions& options) {
  LookupResult result;
  const auto deadline = Fetcher::Clock::now() + options.time_limit;
  FetchResult page = fetcher.Get(origin + "/", kAcceptPage, deadline);
  if (page.error != FetchError::kNone) {
    // Other failures, a time-out among them, leave the flag false.
    result.unreachable = page.error == FetchError::kUnreachable;
    result.detail = "the page: " + page.detail;
    return result;
  }
  std::vector<DeclaredIcon> candidates;
  if (IsSuccess(page.status)) {
    if (!IsHtml(page.content_type)) {
      result.detail = "the page is not HTML (" + page.content_type + ")";
      return result;
    }
    PageDeclarations declared = ReadDeclaredIcons(page.body, page.url);
    candidates = std::move(declared.icons);
    if (declared.manifest) {
      FetchResult manifest = fetcher.Get(*declared.manifest, kAcceptManifest, deadline);
      if (manifest.error == FetchError::kNone && IsSuccess(manifest.status)) {
        auto more = ReadManifestIcons(manifest.body, manifest.url);
        candidates.insert(candidates.end(), more.begin(), more.end());
      }
    }
    // Manifest icons are ranked together with the page's own; the fallbacks are added after this,
    // so they stay last.
    candidates = OrderForSize(std::move(candidates), options.wanted);
  }
  // A page redirected to another site gives two fallbacks, the final origin first; without a
  // redirect both are equal and the second is dropped as listed.
  for (const auto& at : {OriginOf(page.url), std::optional<std::string>(origin)}) {
    if (!at) continue;
    DeclaredIcon fallback{*at + "/favicon.ico", 0, false, IconSource::kFallback};
    const bool listed = std::any_of(candidates.begin(), candidates.end(),
                                    [&](const DeclaredIcon& c) { return c.url == fallback.url; });
    if (!listed) candidates.push_back(std::move(fallback));
  }
  int tries = 0;
  for (const auto& candidate : candidates) {
    // Failed tries count too, so five broken declared icons leave no try for /favicon.ico.
    if (tries++ >= kMostPictureTries) break;
    FetchResult picture = fetcher.Get(candidate.url, kAcceptPicture, deadline);
    // The deadline is shared and a stop is lasting, so later candidates would fail as well.
    if (picture.error == FetchError::kTimeout || picture.error == FetchError::kStopped) {
      result.detail = "a picture: " + picture.detail;
      return result;
    }
    if (picture.error != FetchError::kNone || !IsSuccess(picture.status)) continue;
    if (auto kept = CheckPicture(picture.body)) {
      result.icon = std::move(kept);
      return result;
    }
  }
  result.detail = "no declared picture and no /favicon.ico decodes";
  return result;
}

}  // namespace orvanti::site_icons
