// libFuzzer target: any bytes through everything that reads what a site
// sends: the page reader, the manifest reader, the address resolver and the
// picture check. None may crash, hang or throw; every address they give
// back must be one the lookup may fetch, and every kept picture must be a
// PNG within the kept size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "site_icons/declarations.h"
#include "site_icons/origin.h"
#include "site_icons/picture.h"

namespace {

using namespace orvanti::site_icons;

void CheckAddress(const std::string& url) {
  if (!IsFetchable(url) || url.find('#') != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the reader; the rest is the site's answer.
  const uint8_t mode = data[0] % 4;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  constexpr std::string_view kPage = "https://example.com/dir/page.html";
  switch (mode) {
    case 0: {
      auto found = ReadDeclaredIcons(text, kPage);
      if (found.icons.size() > kMostDeclaredIcons) __builtin_trap();
      for (const auto& icon : found.icons) CheckAddress(icon.url);
      if (found.manifest) CheckAddress(*found.manifest);
      auto ordered = OrderForSize(found.icons, 64);
      if (ordered.size() != found.icons.size()) __builtin_trap();
      break;
    }
    case 1: {
      auto icons = ReadManifestIcons(text, kPage);
      if (icons.size() > kMostDeclaredIcons) __builtin_trap();
      for (const auto& icon : icons) CheckAddress(icon.url);
      break;
    }
    case 2: {
      if (auto url = Resolve(kPage, text)) CheckAddress(*url);
      if (auto origin = OriginOf(text)) {
        if (ParseOrigin(*origin) != origin) __builtin_trap();
      }
      (void)RequestedOrigin(text, "orvanti://app");
      bool scalable = false;
      if (LargestSize(text, &scalable) < 0) __builtin_trap();
      break;
    }
    case 3: {
      if (auto kept = CheckPicture(text)) {
        if (kept->width <= 0 || kept->height <= 0 || kept->width > kKeptEdge ||
            kept->height > kKeptEdge || SniffPicture(kept->png) != PictureFormat::kPng) {
          __builtin_trap();
        }
      }
      break;
    }
  }
  return 0;
}
