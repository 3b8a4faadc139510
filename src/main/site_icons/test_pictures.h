// For tests and benchmarks: small pictures of each format the picture check
// takes, made here rather than kept as binary files.

#ifndef ORVANTI_MAIN_SITE_ICONS_TEST_PICTURES_H_
#define ORVANTI_MAIN_SITE_ICONS_TEST_PICTURES_H_

#include <cstdint>
#include <string>

namespace orvanti::site_icons::testing {

// A picture of `width` × `height` in one colour, encoded by gdk-pixbuf as
// "png", "jpeg", "ico" or "webp"; empty when that cannot be written here.
std::string Picture(const char* format, int width, int height, uint32_t rgba = 0x3366ccff);
// A 1 × 1 GIF.
std::string Gif();
// `png` with its header rewritten to claim `width` × `height` (a valid CRC).
std::string PngClaiming(std::string png, uint32_t width, uint32_t height);
// The colour of the pixel at (x, y) of a PNG, as 0xRRGGBBAA; 0 when it does
// not decode.
uint32_t PixelOf(const std::string& png, int x, int y);
// Width and height of a PNG (0 × 0 when it does not decode).
std::pair<int, int> SizeOf(const std::string& png);

}  // namespace orvanti::site_icons::testing

#endif  // ORVANTI_MAIN_SITE_ICONS_TEST_PICTURES_H_
