// The picture check: whether bytes a site sent are a picture at all, and the
// picture that is kept for them.
//
// Only PNG, ICO, JPEG, GIF, WebP and SVG are taken, told apart by their own
// signature (never by what the site says they are) and each decoded by
// gdk-pixbuf's loader for that one format. A picture that declares more than
// kMostEdge pixels on a side is refused before its pixels are decoded. What is
// kept is always a PNG of at most kKeptEdge pixels on its longer side: a
// larger picture is scaled down, an SVG is drawn at kKeptEdge, an animation
// keeps its first frame. So nothing a site sent is ever handed on as it came,
// and no SVG document (with whatever script it holds) ever reaches a page.
//
// Threads: any; checks share nothing.

#ifndef ORVANTI_MAIN_SITE_ICONS_PICTURE_H_
#define ORVANTI_MAIN_SITE_ICONS_PICTURE_H_

#include <optional>
#include <string>
#include <string_view>

namespace orvanti::site_icons {

enum class PictureFormat { kPng, kIco, kJpeg, kGif, kWebp, kSvg };

inline constexpr int kMostEdge = 4096;
inline constexpr int kKeptEdge = 256;

struct KeptPicture {
  std::string png;
  int width = 0;
  int height = 0;
};

// The format `bytes` begin like, or nullopt.
std::optional<PictureFormat> SniffPicture(std::string_view bytes);

// The picture to keep for `bytes`, or nullopt when they are none of the
// formats above or do not decode.
std::optional<KeptPicture> CheckPicture(std::string_view bytes);

}  // namespace orvanti::site_icons

#endif  // ORVANTI_MAIN_SITE_ICONS_PICTURE_H_
