// The icons a page declares: its <link> elements with rel "icon" (also
// written "shortcut icon"), "apple-touch-icon" (and "-precomposed"), and the
// icons of the web app manifest it links. Read with libxml2's HTML parser,
// which takes any bytes (broken markup, any letter case, any encoding) and
// never fetches or runs anything; manifests are read as JSON.
//
// Every address comes back absolute (against the page's address, or its
// first <base href>), fragment removed, and only when it is http or https:
// data:, file:, javascript: and all other schemes are left out.
//
// Threads: any; the functions share nothing.

#ifndef ORVANTI_MAIN_SITE_ICONS_DECLARATIONS_H_
#define ORVANTI_MAIN_SITE_ICONS_DECLARATIONS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanti::site_icons {

enum class IconSource { kLink, kAppleTouch, kManifest, kFallback };

struct DeclaredIcon {
  std::string url;
  int size = 0;           // the largest edge its `sizes` names; 0 when it names none
  bool scalable = false;  // `sizes` "any" or an SVG type: drawn well at any size
  IconSource source = IconSource::kLink;

  bool operator==(const DeclaredIcon&) const = default;
};

struct PageDeclarations {
  std::vector<DeclaredIcon> icons;      // in document order
  std::optional<std::string> manifest;  // the first <link rel="manifest">
};

// At most this many icons are kept from one page or manifest.
inline constexpr size_t kMostDeclaredIcons = 32;

PageDeclarations ReadDeclaredIcons(std::string_view html, std::string_view page_url);

// The `icons` of a web app manifest, `src` resolved against `manifest_url`;
// empty for anything that is not such a manifest.
std::vector<DeclaredIcon> ReadManifestIcons(std::string_view json, std::string_view manifest_url);

// The largest edge named by a `sizes` value ("16x16 32x32" -> 32, "any" -> 0
// with `scalable` set); 0 for a value that names none.
int LargestSize(std::string_view sizes, bool* scalable);

// `icons` in the order to try them for a picture drawn `wanted` pixels wide:
// first those at or above `wanted`, smallest first; then scalable ones; then
// those of unknown size (an apple-touch-icon without `sizes` counts as 180);
// then the smaller ones, largest first. Equal ones keep document order.
std::vector<DeclaredIcon> OrderForSize(std::vector<DeclaredIcon> icons, int wanted);

}  // namespace orvanti::site_icons

#endif  // ORVANTI_MAIN_SITE_ICONS_DECLARATIONS_H_
