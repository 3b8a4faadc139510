// Pixel surfaces and the file formats the generator writes.
//
// Surface owns one Cairo image surface (ARGB32, premultiplied) and its
// context. The encoders are deterministic: the same pixels always give the
// same bytes (no time stamps, no text chunks), and DrawSvg the same drawing
// the same document. Encoders return an empty vector only on an internal
// library failure.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvanti::art {

using Bytes = std::vector<uint8_t>;

class Surface {
 public:
  Surface(int width, int height);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  cairo_surface_t* surface() const { return surface_; }
  cairo_t* cr() const { return cr_; }
  // Row-major ARGB32 pixels; call Flush() before reading after drawing and
  // MarkDirty() after writing.
  uint32_t* pixels() const;
  int stride_pixels() const;
  void Flush() const;
  void MarkDirty() const;

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// PNG, 8-bit RGBA (un-premultiplied) when `alpha`, else 8-bit RGB, at zlib
// `level` (0..9).
Bytes EncodePng(const Surface& s, bool alpha, int level = 6);
// Baseline JPEG, 4:2:0, optimised Huffman tables, at `quality` (1..100).
Bytes EncodeJpeg(const Surface& s, int quality);

// A Windows icon holding each PNG whole (sizes 1..256, square).
struct SizedPng {
  int size;
  Bytes png;
};
Bytes MakeIco(const std::vector<SizedPng>& images);
// An Apple icon family of PNG entries; sizes must be among 16, 32, 64, 128,
// 256, 512, 1024 (each size once).
Bytes MakeIcns(const std::vector<SizedPng>& images);

// An SVG 1.1 document of `width` x `height` pixels holding what `paint` draws
// on the context it is given, as vector paths and gradients (for the
// scalable application icon). Draw nothing that needs pixels.
Bytes DrawSvg(int width, int height, const std::function<void(cairo_t*)>& paint);

// Read-back, for tests and contact sheets. Decode fills width/height and
// (for PNG) whether the file carries an alpha channel; false when the bytes
// are not a valid image of that format.
struct ImageInfo {
  int width = 0;
  int height = 0;
  bool alpha = false;
};
bool DecodePng(const Bytes& png, ImageInfo* info, std::vector<uint32_t>* argb);
// `scale_denom` (1, 2, 4 or 8) decodes at that fraction of the size.
bool DecodeJpeg(const Bytes& jpeg, ImageInfo* info, std::vector<uint32_t>* argb,
                int scale_denom = 1);

// Draws an SVG document scaled to fill the whole of `out` (librsvg); false
// when the bytes are not an SVG document librsvg can draw.
bool RenderSvg(const Bytes& svg, Surface* out);

// Draws all of `from` scaled to fill the whole of `to`, sampled bilinearly as
// the web view samples a picture it shows smaller, so that a copy made here
// and shown 1:1 looks like the large picture scaled in the page (fine stars
// stay single bright pixels instead of being averaged away).
void DrawScaled(const Surface& from, Surface* to);

bool ReadFile(const std::string& path, Bytes* out);
// Writes via a temporary file and rename, creating parent directories.
bool WriteFile(const std::string& path, const Bytes& data);

}  // namespace orvanti::art
