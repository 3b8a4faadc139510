/*
 * Builds small encoded pictures in memory and reads a pixel or the size back out of encoded bytes.
 * Picture() and Gif() make the bytes, PngClaiming() changes what a PNG header says while its pixel
 * data stays as it was, and PixelOf() and SizeOf() share Decode(), whose result they must release.
 * The calls keep no state between them.
 */
#include "site_icons/test_pictures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <utility>

namespace orvanti::site_icons::testing {
namespace {

GdkPixbuf* Decode(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  const bool ok = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf it hands out, so a reference is taken before the loader is dropped;
  // the caller has to unref the result.
  if (pixbuf != nullptr) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

// Big-endian, the order PNG uses; `s` must reach at least to `at` + 3.
void PutU32(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v >> 24);
  s[at + 1] = static_cast<char>(v >> 16);
  s[at + 2] = static_cast<char>(v >> 8);
  s[at + 3] = static_cast<char>(v);
}

}  // namespace

std::string Picture(const char* format, int width, int height, uint32_t rgba) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, rgba);
  gchar* buffer = nullptr;
  gsize size = 0;
  std::string bytes;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr)) {
    bytes.assign(buffer, size);
  }
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

std::string Gif() {
  static const unsigned char kGif[] = {
      'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0,
      0x21, 0xf9, 4, 0, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b};
  return std::string(reinterpret_cast<const char*>(kGif), sizeof kGif);
}

std::string PngClaiming(std::string png, uint32_t width, uint32_t height) {
  // Signature (8), IHDR length (4), "IHDR" (4), width, height, 5 more bytes, CRC.
  if (png.size() < 33) return png;
  PutU32(png, 16, width);
  PutU32(png, 20, height);
  // The CRC covers the chunk type and the 13 data bytes, 4 + 13 = 17 from offset 12, and so sits
  // at 29; its last byte is at 32, hence the 33 asked for above.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
  PutU32(png, 29, static_cast<uint32_t>(crc));
  return png;
}

uint32_t PixelOf(const std::string& png, int x, int y) {
  GdkPixbuf* pixbuf = Decode(png);
  if (pixbuf == nullptr) return 0;
  uint32_t rgba = 0;
  if (x < gdk_pixbuf_get_width(pixbuf) && y < gdk_pixbuf_get_height(pixbuf)) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* p = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * channels;
    // A picture without an alpha channel counts as opaque.
    rgba = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
           (channels == 4 ? p[3] : 0xff);
  }
  g_object_unref(pixbuf);
  return rgba;
}

std::pair<int, int> SizeOf(const std::string& png) {
  GdkPixbuf* pixbuf = Decode(png);
  if (pixbuf == nullptr) return {0, 0};
  std::pair<int, int> size{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
  g_object_unref(pixbuf);
  return size;
}

}  // namespace orvanti::site_icons::testing
