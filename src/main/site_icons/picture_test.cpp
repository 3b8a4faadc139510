#include "site_icons/picture.h"

#include <gtest/gtest.h>

#include "site_icons/test_pictures.h"

namespace orvanti::site_icons {
namespace {

using testing::Gif;
using testing::Picture;
using testing::PixelOf;
using testing::SizeOf;

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

TEST(PictureCheck, KeepsEachFormatAsAPng) {
  struct Case {
    const char* name;
    std::string bytes;
    PictureFormat format;
    std::pair<int, int> kept;
  } cases[] = {
      {"png", Picture("png", 32, 32), PictureFormat::kPng, {32, 32}},
      {"jpeg", Picture("jpeg", 48, 24), PictureFormat::kJpeg, {48, 24}},
      {"ico", Picture("ico", 64, 64), PictureFormat::kIco, {64, 64}},
      {"webp", Picture("webp", 20, 20), PictureFormat::kWebp, {20, 20}},
      {"gif", Gif(), PictureFormat::kGif, {1, 1}},
      {"svg, drawn at the kept size",
       R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#f00"/></svg>)",
       PictureFormat::kSvg, {kKeptEdge, kKeptEdge}},
      {"large png scaled down", Picture("png", 1024, 512), PictureFormat::kPng, {kKeptEdge, kKeptEdge / 2}},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.bytes.empty()) << c.name << ": the fixture could not be made here";
    EXPECT_EQ(SniffPicture(c.bytes), c.format) << c.name;
    auto kept = CheckPicture(c.bytes);
    ASSERT_TRUE(kept) << c.name;
    EXPECT_EQ(kept->png.substr(0, 8), kPngSignature) << c.name;
    EXPECT_EQ(SizeOf(kept->png), c.kept) << c.name;
    EXPECT_EQ((std::pair{kept->width, kept->height}), c.kept) << c.name;
  }
}

TEST(PictureCheck, RefusesWhatDoesNotDecode) {
  const std::string png = Picture("png", 16, 16);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"html", "<!doctype html><html><body>not a picture</body></html>"},
      {"png signature then garbage", std::string(kPngSignature) + std::string(200, 'x')},
      {"truncated png", png.substr(0, png.size() / 2)},
      {"jpeg signature only", "\xFF\xD8\xFF\xE0"},
      {"gif header only", "GIF89a\x01\x00"},
      {"webp header only", "RIFF\x10\x00\x00\x00WEBPVP8 "},
      {"ico directory only", std::string("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14)},
      {"svg that does not parse", "<svg xmlns='http://www.w3.org/2000/svg'><rect"},
      {"a format not taken (bmp)", "BM" + std::string(100, '\0')},
      {"png claiming 60000 x 60000", testing::PngClaiming(png, 60000, 60000)},
      {"png claiming 5000 x 16", testing::PngClaiming(png, 5000, 16)},
  };
  for (const auto& c : cases) EXPECT_FALSE(CheckPicture(c.bytes)) << c.name;
}

TEST(PictureCheck, AnSvgWithAScriptBecomesPixelsOnly) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" onload="alert`1`">)"
      R"(<script>document.title='ran'</script><rect width="10" height="10" fill="#00ff00"/></svg>)";
  auto kept = CheckPicture(svg);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->png.substr(0, 8), kPngSignature);
  EXPECT_EQ(kept->png.find("script"), std::string::npos);
  EXPECT_EQ(kept->png.find("onload"), std::string::npos);
  EXPECT_EQ(PixelOf(kept->png, kKeptEdge / 2, kKeptEdge / 2), 0x00ff00ffu);
}

}  // namespace
}  // namespace orvanti::site_icons
