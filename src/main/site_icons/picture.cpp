#include "site_icons/picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace orvanti::site_icons {
namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

bool LooksLikeSvg(std::string_view bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || bytes[first] != '<') return false;
  return bytes.substr(0, 4096).find("<svg") != std::string_view::npos;
}

const char* LoaderName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng: return "png";
    case PictureFormat::kIco: return "ico";
    case PictureFormat::kJpeg: return "jpeg";
    case PictureFormat::kGif: return "gif";
    case PictureFormat::kWebp: return "webp";
    case PictureFormat::kSvg: return "svg";
  }
  return "";
}

struct SizeChoice {
  bool scalable = false;
  bool refused = false;
};

// Called once the loader knows the picture's size, before it decodes pixels:
// refuses an oversized picture (a zero size makes the loader stop) and scales
// the rest to the kept size.
void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* choice = static_cast<SizeChoice*>(data);
  if (width <= 0 || height <= 0 || (!choice->scalable && (width > kMostEdge || height > kMostEdge))) {
    choice->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  const int longer = std::max(width, height);
  if (longer > kKeptEdge || choice->scalable) {
    const double scale = static_cast<double>(kKeptEdge) / longer;
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale + 0.5)),
                               std::max(1, static_cast<int>(height * scale + 0.5)));
  }
}

}  // namespace

std::optional<PictureFormat> SniffPicture(std::string_view bytes) {
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n")) return PictureFormat::kPng;
  if (StartsWith(bytes, "\xFF\xD8\xFF")) return PictureFormat::kJpeg;
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return PictureFormat::kGif;
  if (bytes.size() >= 12 && StartsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") {
    return PictureFormat::kWebp;
  }
  if (StartsWith(bytes, std::string_view("\0\0\1\0", 4))) return PictureFormat::kIco;
  if (LooksLikeSvg(bytes)) return PictureFormat::kSvg;
  return std::nullopt;
}

std::optional<KeptPicture> CheckPicture(std::string_view bytes) {
  const auto format = SniffPicture(bytes);
  if (!format) return std::nullopt;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(LoaderName(*format), nullptr);
  if (loader == nullptr) return std::nullopt;  // the format's loader is not installed
  SizeChoice choice;
  choice.scalable = *format == PictureFormat::kSvg;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &choice);
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size(), nullptr) != FALSE;
  // Closed in any case, so the loader lets go of what it holds.
  ok = (gdk_pixbuf_loader_close(loader, nullptr) != FALSE) && ok && !choice.refused;
  std::optional<KeptPicture> kept;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr && gdk_pixbuf_get_width(pixbuf) > 0 && gdk_pixbuf_get_height(pixbuf) > 0 &&
      gdk_pixbuf_get_width(pixbuf) <= kKeptEdge && gdk_pixbuf_get_height(pixbuf) <= kKeptEdge) {
    gchar* buffer = nullptr;
    gsize size = 0;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
      kept = KeptPicture{std::string(buffer, size), gdk_pixbuf_get_width(pixbuf),
                         gdk_pixbuf_get_height(pixbuf)};
    }
    g_free(buffer);
  }
  g_object_unref(loader);
  return kept;
}

}  // namespace orvanti::site_icons
