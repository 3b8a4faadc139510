#include "site_icons/origin.h"

#include <gtest/gtest.h>

namespace orvanti::site_icons {
namespace {

TEST(SiteOrigin, OfAnAddress) {
  struct Case {
    const char* address;
    std::optional<std::string> origin;
  } cases[] = {
      {"https://example.com/a/b?token=secret#x", "https://example.com"},
      {"HTTPS://Example.COM:443/", "https://example.com"},
      {"http://example.com:80", "http://example.com"},
      {"http://example.com:8080/x", "http://example.com:8080"},
      {"https://user:pass@example.com/", "https://example.com"},
      {"http://[::1]:3000/", "http://[::1]:3000"},
      {"https://user:pw@[::%2]:8080/a", std::nullopt},
      {"http://[fe80::1%25eth0]/", std::nullopt},
      {"http://192.168.1.10/admin", "http://192.168.1.10"},
      {"https://bücher.de/", "https://xn--bcher-kva.de"},
      {"ftp://example.com/", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"data:text/html,hi", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"example.com", std::nullopt},
      {"https:///nohost", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(OriginOf(c.address), c.origin) << c.address;
}

TEST(SiteOrigin, ParsesOnlyABareOrigin) {
  struct Case {
    const char* text;
    std::optional<std::string> origin;
  } cases[] = {
      {"https://example.com", "https://example.com"},
      {"https://example.com/", "https://example.com"},
      {"HTTP://EXAMPLE.com:80", "http://example.com"},
      {"http://localhost:8123", "http://localhost:8123"},
      {"https://example.com/path", std::nullopt},
      {"https://example.com?q=1", std::nullopt},
      {"https://example.com#f", std::nullopt},
      {"https://u:p@example.com", std::nullopt},
      {"https://example.com//", std::nullopt},
      {"https://exa mple.com", std::nullopt},
      {"https://example.com:0", std::nullopt},
      {"https://example.com:99999", std::nullopt},
      {"file://host", std::nullopt},
      {"https://", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOrigin(c.text), c.origin) << c.text;
}

TEST(SiteOrigin, ResolvesOnlyToWebAddresses) {
  const std::string page = "https://example.com/dir/page.html?q=1";
  struct Case {
    const char* reference;
    std::optional<std::string> url;
  } cases[] = {
      {"icon.png", "https://example.com/dir/icon.png"},
      {"/icon.png", "https://example.com/icon.png"},
      {"../up.ico", "https://example.com/up.ico"},
      {"//cdn.example.net/i.png", "https://cdn.example.net/i.png"},
      {"http://other.org/i.png#frag", "http://other.org/i.png"},
      {"  spaced name.png\n", "https://example.com/dir/spaced%20name.png"},
      {"?v=2", "https://example.com/dir/page.html?v=2"},
      {"data:image/png;base64,iVBORw0KGgo=", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://example.com/i.png", std::nullopt},
      {"https://user:pw@example.com/i.png", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Resolve(page, c.reference), c.url) << c.reference;
}

TEST(SiteOrigin, ReadsTheOriginOfAnIconRequest) {
  const std::string app = "orvanti://localhost";
  struct Case {
    std::string uri;
    std::optional<std::string> origin;
  } cases[] = {
      {app + "/site-icon/https%3A%2F%2Fexample.com", "https://example.com"},
      {app + "/site-icon/http%3A%2F%2F127.0.0.1%3A8080?v=3#x", "http://127.0.0.1:8080"},
      {app + "/site-icon/https%3A%2F%2FExample.com%3A443", "https://example.com"},
      {app + "/site-icon/https://example.com", std::nullopt},  // not encoded: a path
      {app + "/site-icon/https%3A%2F%2Fexample.com%2Fa", std::nullopt},
      {app + "/site-icon/file%3A%2F%2F%2Fetc", std::nullopt},
      {app + "/site-icon/https%3A%2F%2Fex%00ample.com", std::nullopt},
      {app + "/site-icon/", std::nullopt},
      {app + "/other/https%3A%2F%2Fexample.com", std::nullopt},
      {"orvanti://elsewhere/site-icon/https%3A%2F%2Fexample.com", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RequestedOrigin(c.uri, app), c.origin) << c.uri;
  EXPECT_TRUE(IsIconRequest(app + "/site-icon/garbage", app));
  EXPECT_FALSE(IsIconRequest(app + "/site-iconx", app));
}

}  // namespace
}  // namespace orvanti::site_icons
