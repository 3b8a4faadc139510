/*
 * Runs literal HTML, manifest JSON and `sizes` strings through the parsing functions and a list of
 * icons through the ordering function, and compares the results with expected values; no network
 * or file is used. The page, manifest and sizes tests are tables whose rows are passed in turn to
 * one function, with the row's name or input added to a failure message. Icons from pages and
 * manifests are compared as whole vectors with DeclaredIcon's own ==, so their order, number,
 * size, scalable flag and source count as well as the address. The tests share no state and can
 * run in any order.
 */
#include "site_icons/declarations.h"

#include <gtest/gtest.h>

namespace orvanti::site_icons {
namespace {

using Icons = std::vector<DeclaredIcon>;
constexpr auto kLink = IconSource::kLink;
constexpr auto kTouch = IconSource::kAppleTouch;

TEST(DeclaredIcons, ReadFromPages) {
  // The page lies in a directory so that the kinds of address give different results:
  // "img/fav.png" becomes /news/img/fav.png, while "/favicon.ico" drops the /news/ part.
  const std::string page = "https://example.com/news/today.html";
  struct Case {
    const char* name;
    std::string html;
    Icons icons;
    // Rows that leave this out assert that no manifest was found, not that the manifest goes
    // unchecked.
    std::optional<std::string> manifest = std::nullopt;
  } cases[] = {
      {"relative href", R"(<html><head><link rel="icon" href="img/fav.png"></head></html>)",
       {{"https://example.com/news/img/fav.png", 0, false, kLink}}},
      {"absolute href", R"(<link rel=icon href="https://cdn.example.net/f.ico">)",
       {{"https://cdn.example.net/f.ico", 0, false, kLink}}},
      {"root-relative and shortcut icon", R"(<link rel="shortcut icon" href="/favicon.ico">)",
       {{"https://example.com/favicon.ico", 0, false, kLink}}},
      {"sizes and several icons in document order",
       R"(<link rel="icon" sizes="16x16" href="/16.png">
          <link rel="icon" sizes="32x32 192x192" href="/multi.png">
          <link rel="apple-touch-icon" href="/touch.png">
          <link rel="apple-touch-icon-precomposed" sizes="152x152" href="/pre.png">
          <link rel="icon" sizes="any" type="image/svg+xml" href="/logo.svg">
          <link rel="icon" type="image/svg+xml" href="/typed.svg">)",
       {{"https://example.com/16.png", 16, false, kLink},
        {"https://example.com/multi.png", 192, false, kLink},
        {"https://example.com/touch.png", 0, false, kTouch},
        {"https://example.com/pre.png", 152, false, kTouch},
        {"https://example.com/logo.svg", 0, true, kLink},
        {"https://example.com/typed.svg", 0, true, kLink}}},
      {"base href applies, wherever it stands",
       R"(<head><link rel="icon" href="a.png"><base href="https://static.example.org/s/"></head>)",
       {{"https://static.example.org/s/a.png", 0, false, kLink}}},
      {"relative base href", R"(<base href="/assets/"><link rel="icon" href="i.png">)",
       {{"https://example.com/assets/i.png", 0, false, kLink}}},
      {"uppercase tags, attributes and rel",
       R"(<HTML><HEAD><LINK REL="ICON" HREF="/UP.PNG" SIZES="48X48"></HEAD></HTML>)",
       {{"https://example.com/UP.PNG", 48, false, kLink}}},
      {"broken markup still read",
       R"(<html><head><title>x<link rel="icon" href="/t.png"></head><body><div><p><link rel=icon href=/b.png)",
       {{"https://example.com/t.png", 0, false, kLink}, {"https://example.com/b.png", 0, false, kLink}}},
      {"other rels and links without href left out",
       R"(<link rel="stylesheet" href="/s.css"><link rel="icon"><link href="/x.png">
          <link rel="iconic" href="/no.png"><link rel="preload icon" href="/yes.png">)",
       {{"https://example.com/yes.png", 0, false, kLink}}},
      {"data:, javascript: and file: hrefs left out",
       R"(<link rel="icon" href="data:image/png;base64,iVBORw0KGgo=">
          <link rel="icon" href="javascript:alert`1`"><link rel="icon" href="file:///etc/passwd">)",
       {}},
      {"the first manifest", R"(<link rel="manifest" href="/app.webmanifest"><link rel="manifest" href="/b.json">)",
       {}, "https://example.com/app.webmanifest"},
      {"no declaration", "<!doctype html><html><head><title>Plain</title></head><body>hi</body></html>", {}},
      {"not markup at all", std::string("\x00\xff\xfe garbage", 12), {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    PageDeclarations found = ReadDeclaredIcons(c.html, page);
    EXPECT_EQ(found.icons, c.icons) << c.name;
    EXPECT_EQ(found.manifest, c.manifest) << c.name;
  }
}

// Only the count is checked: 1000 links must come back as 32 icons, so a page cannot make the list
// grow without end.
TEST(DeclaredIcons, KeepsABoundedNumber) {
  std::string html;
  for (int i = 0; i < 1000; ++i) html += "<link rel=icon href=/" + std::to_string(i) + ".png>";
  EXPECT_EQ(ReadDeclaredIcons(html, "http://a.test/").icons.size(), kMostDeclaredIcons);
}

TEST(DeclaredIcons, ReadFromManifests) {
  // "i/192.png" resolves inside /app/ and "/512.png" at the root, so the base has to be the
  // manifest's own address.
  const std::string at = "https://example.com/app/manifest.json";
  struct Case {
    const char* name;
    const char* json;
    Icons icons;
  } cases[] = {
      {"icons with sizes, relative to the manifest",
       R"({"name":"x","icons":[{"src":"i/192.png","sizes":"192x192","type":"image/png"},
                               {"src":"/512.png","sizes":"512x512"},
                               {"src":"logo.svg","type":"image/svg+xml"}]})",
       {{"https://example.com/app/i/192.png", 192, false, IconSource::kManifest},
        {"https://example.com/512.png", 512, false, IconSource::kManifest},
        {"https://example.com/app/logo.svg", 0, true, IconSource::kManifest}}},
      {"monochrome masks and bad entries skipped",
       R"({"icons":[{"src":"m.png","purpose":"monochrome"},{"src":5},{"sizes":"1x1"},"x",
                    {"src":"ok.png","purpose":"any monochrome"}]})",
       {{"https://example.com/app/ok.png", 0, false, IconSource::kManifest}}},
      {"not a manifest", R"(["icons"])", {}},
      {"icons not a list", R"({"icons":{"src":"a.png"}})", {}},
      {"not JSON", "<html>", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadManifestIcons(c.json, at), c.icons) << c.name;
}

// A pair counts by its larger edge, so "64X48" gives 64, and a half-written or zero pair gives 0.
// "any" and a number can both apply: "any 32x32" gives 32 with the flag set. "999999x1" gives 0,
// so an oversized edge drops the pair rather than being cut down to a limit.
TEST(DeclaredIcons, SizesValues) {
  struct Case {
    const char* sizes;
    int largest;
    bool scalable;
  } cases[] = {
      {"16x16", 16, false}, {"16x16 32x32", 32, false}, {"64X48", 64, false},
      {"any", 0, true},     {"any 32x32", 32, true},    {"x16", 0, false},
      {"16x", 0, false},    {"0x0", 0, false},          {"abc", 0, false},
      {"999999x1", 0, false}, {"", 0, false},
  };
  for (const auto& c : cases) {
    // Starts false for each row so that a true left by "any" cannot carry over into the next one.
    bool scalable = false;
    EXPECT_EQ(LargestSize(c.sizes, &scalable), c.largest) << c.sizes;
    EXPECT_EQ(scalable, c.scalable) << c.sizes;
  }
}

// For 64 wanted pixels the first group is 64, 128, touch (taken as 180) and 256; then come svg,
// unknown, and the smaller 32 and 16, largest first.
TEST(DeclaredIcons, OrderForTheDrawnSize) {
  auto icon = [](const char* url, int size, bool scalable = false, IconSource source = kLink) {
    return DeclaredIcon{url, size, scalable, source};
  };
  // Listed out of order, so returning the input unchanged or sorting by size alone would fail.
  Icons declared = {icon("16", 16),        icon("unknown", 0),   icon("256", 256),
                    icon("64", 64),        icon("svg", 0, true), icon("32", 32),
                    icon("touch", 0, false, kTouch), icon("128", 128)};
  std::vector<std::string> order;
  for (const auto& i : OrderForSize(declared, 64)) order.push_back(i.url);
  EXPECT_EQ(order, (std::vector<std::string>{"64", "128", "touch", "256", "svg", "unknown", "32", "16"}));
}

}  // namespace
}  // namespace orvanti::site_icons
