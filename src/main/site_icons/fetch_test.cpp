// The fetch rules and the whole lookup against a real local HTTP server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "site_icons/lookup.h"
#include "site_icons/soup_fetcher.h"
#include "site_icons/test_pictures.h"
#include "site_icons/test_site.h"

namespace orvanti::site_icons {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::Picture;
using testing::PixelOf;
using testing::TestSite;

Answer Html(std::string body) { return Answer{200, "text/html", std::move(body)}; }
// A square picture in one colour, so reading a single pixel later tells which picture was chosen.
Answer Png(uint32_t rgba, int edge = 64) { return Answer{200, "image/png", Picture("png", edge, edge, rgba)}; }

// An origin on which nothing listens: a server's, once it has stopped.
std::string DeadOrigin() {
  TestSite site;
  return site.origin();
}


class FetchRulesTest : public ::testing::Test {
 protected:
  FetchResult Get(const std::string& path, std::chrono::milliseconds limit = 2000ms) {
    // The limit becomes a point in time here, at the call, so time spent setting up answers does
    // not count against it.
    return fetcher_->Get(site_.origin() + path, "*/*", Fetcher::Clock::now() + limit);
  }
  // Declared before the fetcher, so it is destroyed after it and the server outlives the client.
  TestSite site_;
  std::unique_ptr<Fetcher> fetcher_ = NewSoupFetcher();
};

TEST_F(FetchRulesTest, Answers) {
  ASSERT_TRUE(site_.ok());
  // Twice the default most_bytes of 1 << 20; `limit` below has exactly that many bytes and must
  // still be accepted.
  const std::string big(std::size_t{1} << 21, 'a');
  const std::string limit(std::size_t{1} << 20, 'b');
  site_.Serve("/ok", Answer{200, "text/html; charset=UTF-8", "<p>hi"});
  site_.Serve("/exactly-the-limit", Answer{200, "text/plain", limit});
  site_.Serve("/huge", Answer{200, "text/html", big});
  Answer chunked{200, "text/html", big};
  // A chunked answer announces no length, so the limit has to be kept by counting the body as it
  // arrives.
  chunked.chunked = true;
  site_.Serve("/huge-chunked", chunked);
  Answer slow = Html("<p>late");
  slow.delay = 3000ms;
  site_.Serve("/slow", slow);
  // /r0 leads through /r1 to /r4 and on to /r5: five redirects, the most allowed. /six puts one
  // more in front and must fail.
  for (int i = 0; i < 5; ++i) site_.Redirect("/r" + std::to_string(i), "/r" + std::to_string(i + 1));
  site_.Serve("/r5", Html("end of five"));
  site_.Redirect("/six", "/r0");
  site_.Redirect("/loop-a", "/loop-b", 301);
  site_.Redirect("/loop-b", "/loop-a", 307);
  site_.Redirect("/to-file", "file:///etc/passwd");
  site_.Redirect("/to-data", "data:text/html,hi");
  site_.Serve("/gone", Answer{404, "text/html", "missing"});

  struct Case {
    const char* path;
    FetchError error;
    // 0 leaves the status unchecked, as for the loop, whose two hops answer with different codes.
    int status;
    std::string body;
  } cases[] = {
      {"/ok", FetchError::kNone, 200, "<p>hi"},
      {"/exactly-the-limit", FetchError::kNone, 200, limit},
      {"/huge", FetchError::kTooLarge, 200, ""},
      {"/huge-chunked", FetchError::kTooLarge, 200, ""},
      {"/r0", FetchError::kNone, 200, "end of five"},
      {"/six", FetchError::kTooManyRedirects, 302, ""},
      {"/loop-a", FetchError::kTooManyRedirects, 0, ""},
      {"/to-file", FetchError::kNotFetchable, 302, ""},
      {"/to-data", FetchError::kNotFetchable, 302, ""},
      {"/gone", FetchError::kNone, 404, "missing"},
  };
  for (const auto& c : cases) {
    FetchResult r = Get(c.path);
    EXPECT_EQ(r.error, c.error) << c.path << ": " << r.detail;
    if (c.status != 0) {
      EXPECT_EQ(r.status, c.status) << c.path;
    }
    // For failures the expected body is empty, so a part already read of a too large answer is not
    // handed back.
    EXPECT_EQ(r.body, c.body) << c.path;
  }
  EXPECT_EQ(Get("/ok").content_type, "text/html");
  EXPECT_EQ(Get("/r0").url, site_.origin() + "/r5");

  // The answer is held back for 3000 ms, so only the 300 ms deadline can end this call.
  FetchResult late = Get("/slow", 300ms);
  EXPECT_EQ(late.error, FetchError::kTimeout) << late.detail;
}

TEST_F(FetchRulesTest, OnlyWebAddressesAndNothingOfTheUser) {
  ASSERT_TRUE(site_.ok());
  for (const char* url : {"file:///etc/passwd", "data:text/html,hi", "ftp://127.0.0.1/",
                          "javascript:alert(1)", "/relative"}) {
    EXPECT_EQ(fetcher_->Get(url, "*/*", Fetcher::Clock::now() + 1s).error, FetchError::kNotFetchable) << url;
  }
  // Credentials in the address are refused rather than sent.
  std::string with_user = site_.origin();
  with_user.insert(7, "user:secret@");
  EXPECT_EQ(fetcher_->Get(with_user + "/", "*/*", Fetcher::Clock::now() + 1s).error,
            FetchError::kNotFetchable);

  // A site that asks for credentials and sets a cookie gets neither back.
  site_.Serve("/login", Answer{401, "text/html", "who?", {{"WWW-Authenticate", "Basic realm=\"r\""},
                                                         {"Set-Cookie", "sid=abc; Path=/"}}});
  // Fetched after /login with the same fetcher, so a cookie kept from that answer would show up in
  // this request.
  site_.Serve("/next", Html("ok"));
  EXPECT_EQ(Get("/login").status, 401);
  EXPECT_EQ(Get("/next").status, 200);
  // One hit means the 401 was not answered with a second try.
  EXPECT_EQ(site_.Hits("/login"), 1);
  for (const auto& request : site_.requests()) {
    EXPECT_EQ(request.headers.count("cookie"), 0u) << request.path;
    EXPECT_EQ(request.headers.count("authorization"), 0u) << request.path;
    // The lookup by a lower-case name also shows that header names are recorded that way, without
    // which the zero counts above would prove nothing.
    EXPECT_EQ(request.headers.at("user-agent"), "Orvanti site icon lookup") << request.path;
  }
}

TEST(FetchRules, UnreachableAndBadCertificate) {
  auto fetcher = NewSoupFetcher();
  EXPECT_EQ(fetcher->Get(DeadOrigin() + "/", "*/*", Fetcher::Clock::now() + 2s).error,
            FetchError::kUnreachable);

  const auto dir = testing::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  {
    // Given a directory, the server speaks TLS with a certificate made there, which the fetcher
    // must reject.
    TestSite https(dir);
    if (!https.ok()) GTEST_SKIP() << "no openssl command to make a certificate";
    https.Serve("/", Html("<link rel=icon href=/i.png>"));
    FetchResult r = fetcher->Get(https.origin() + "/", "*/*", Fetcher::Clock::now() + 2s);
    EXPECT_EQ(r.error, FetchError::kCertificate) << r.detail;
    // The exchange has to end before a request is sent, not after the answer is in.
    EXPECT_EQ(https.Hits("/"), 0);
  }
  // Comes after the inner block, so the server that uses the directory is gone by then.
  std::filesystem::remove_all(dir);
}

TEST(FetchRules, StopEndsWhatIsUnderWay) {
  TestSite site;
  Answer slow = Html("late");
  slow.delay = 5000ms;
  site.Serve("/", slow);
  auto fetcher = NewSoupFetcher();
  // Waits for the request to reach the server, so that Stop() meets a Get under way and not one
  // yet to begin.
  std::thread stopper([&] {
    while (site.Hits("/") == 0) std::this_thread::sleep_for(10ms);
    fetcher->Stop();
  });
  // The answer would come after 5 s and the deadline after 20 s, so Stop() is what ends the call.
  EXPECT_EQ(fetcher->Get(site.origin() + "/", "*/*", Fetcher::Clock::now() + 20s).error, FetchError::kStopped);
  stopper.join();
  // Stopping is lasting: the same fetcher refuses a new request too.
  EXPECT_EQ(fetcher->Get(site.origin() + "/", "*/*", Fetcher::Clock::now() + 20s).error, FetchError::kStopped);
}

// Red, green, blue and alpha from the highest byte down. All are opaque, so none equals 0, which
// the table uses for no icon.
constexpr uint32_t kRed = 0xff0000ff, kGreen = 0x00ff00ff, kBlue = 0x0000ffff, kGrey = 0x808080ff;

TEST(IconLookup, FindsTheSitesOwnPicture) {
  struct Case {
    const char* name;
    std::function<void(TestSite&)> serve;
    uint32_t colour;  // of the icon found; 0: none
    bool unreachable = false;
  } cases[] = {
      {"a declared icon",
       [](TestSite& s) {
         s.Serve("/", Html(R"(<link rel="icon" href="/i/fav.png">)"));
         s.Serve("/i/fav.png", Png(kGreen));
         // Grey marks the picture that must not win; it also decodes, so green shows that the
         // declared icon is tried first.
         s.Serve("/favicon.ico", Png(kGrey));
       },
       kGreen},
      {"the smallest at or above the drawn size",
       [](TestSite& s) {
         // With the default 64 pixels the order is 96, the touch icon as 180, 256, then 16, so the
         // first picture asked for already gives green.
         s.Serve("/", Html(R"(<link rel=icon sizes=16x16 href=/16.png><link rel=icon sizes=256x256 href=/256.png>
                              <link rel=icon sizes=96x96 href=/96.png><link rel=apple-touch-icon href=/t.png>)"));
         s.Serve("/16.png", Png(kRed, 16));
         s.Serve("/256.png", Png(kBlue, 256));
         s.Serve("/96.png", Png(kGreen, 96));
         s.Serve("/t.png", Png(kGrey, 180));
       },
       kGreen},
      {"a declared icon that is missing or does not decode: the next, then /favicon.ico",
       [](TestSite& s) {
         // /gone.png is not served and /bad.png has a PNG signature but no image after it, so the
         // lookup goes on to /favicon.ico, its third try.
         s.Serve("/", Html(R"(<link rel=icon sizes=64x64 href=/gone.png><link rel=icon sizes=128x128 href=/bad.png>)"));
         s.Serve("/bad.png", Answer{200, "image/png", "\x89PNG\r\n\x1a\nnot really"});
         s.Serve("/favicon.ico", Answer{200, "image/x-icon", Picture("ico", 32, 32, kBlue)});
       },
       kBlue},
      {"no declaration: /favicon.ico",
       [](TestSite& s) {
         s.Serve("/", Html("<!doctype html><title>plain</title>"));
         s.Serve("/favicon.ico", Answer{200, "image/vnd.microsoft.icon", Picture("ico", 16, 16, kRed)});
       },
       kRed},
      {"a manifest's icons",
       [](TestSite& s) {
         s.Serve("/", Html(R"(<link rel="manifest" href="/m/app.json">)"));
         // The src is relative to the manifest, so 512.png is looked for under /m/, not at the
         // root.
         s.Serve("/m/app.json", Answer{200, "application/manifest+json",
                                       R"({"icons":[{"src":"512.png","sizes":"512x512"}]})"});
         s.Serve("/m/512.png", Png(kBlue, 512));
       },
       kBlue},
      {"an svg with a script, kept as pixels",
       [](TestSite& s) {
         s.Serve("/", Html(R"(<link rel=icon type="image/svg+xml" href=/logo.svg>)"));
         s.Serve("/logo.svg", Answer{200, "image/svg+xml",
                                     R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><script>alert(1)</script>)"
                                     R"(<rect width="8" height="8" fill="#ff0000"/></svg>)"});
       },
       kRed},
      {"a page that answers 404: /favicon.ico still tried",
       [](TestSite& s) { s.Serve("/favicon.ico", Png(kGreen, 32)); }, kGreen},
      {"the page redirects: its final address is the base",
       [](TestSite& s) {
         // "i.png" exists only under /home/; resolved against the asked address it would be
         // missing.
         s.Redirect("/", "/home/");
         s.Serve("/home/", Html(R"(<link rel=icon href="i.png">)"));
         s.Serve("/home/i.png", Png(kBlue));
       },
       kBlue},
      {"nothing declared, no /favicon.ico", [](TestSite& s) { s.Serve("/", Html("<p>nothing")); }, 0},
      {"only undecodable pictures",
       [](TestSite& s) {
         s.Serve("/", Html(R"(<link rel=icon href=/a.png>)"));
         s.Serve("/a.png", Answer{200, "image/png", "GIF89a broken"});
         s.Serve("/favicon.ico", Answer{200, "image/x-icon", "<html>not an icon</html>"});
       },
       0},
      {"a page that is not HTML",
       [](TestSite& s) {
         s.Serve("/", Answer{200, "application/json", R"({"ok":true})"});
         // Would decode, yet must not be used: a successful answer that is not HTML ends the
         // lookup.
         s.Serve("/favicon.ico", Png(kGreen));
       },
       0},
      {"a huge page",
       [](TestSite& s) {
         // The link comes first but 3 MiB of spaces follow, past the 1 MiB limit: a page too large
         // is dropped whole, not read in part.
         s.Serve("/", Html("<link rel=icon href=/i.png>" + std::string(std::size_t{3} << 20, ' ')));
         s.Serve("/i.png", Png(kGreen));
       },
       0},
      {"a slow page",
       [](TestSite& s) {
         Answer slow = Html("<link rel=icon href=/i.png>");
         slow.delay = 3000ms;
         s.Serve("/", slow);
         s.Serve("/i.png", Png(kGreen));
       },
       0},
      {"a redirect loop",
       [](TestSite& s) {
         s.Redirect("/", "/a");
         s.Redirect("/a", "/");
         // Served in vain: when fetching the page fails, /favicon.ico is not tried, unlike for a
         // 404.
         s.Serve("/favicon.ico", Png(kGreen));
       },
       0},
      {"a redirect to file:",
       [](TestSite& s) {
         s.Redirect("/", "file:///etc/passwd");
         s.Serve("/favicon.ico", Png(kGreen));
       },
       0},
  };
  auto fetcher = NewSoupFetcher();
  LookupOptions options;
  options.time_limit = 1000ms;
  for (const auto& c : cases) {
    TestSite site;
    ASSERT_TRUE(site.ok());
    c.serve(site);
    LookupResult found = FindIcon(*fetcher, site.origin(), options);
    EXPECT_EQ(found.icon.has_value(), c.colour != 0) << c.name << ": " << found.detail;
    if (found.icon && c.colour != 0) {
      EXPECT_EQ(PixelOf(found.icon->png, 0, 0), c.colour) << c.name;
    }
    // Holds for time-outs and redirect loops too, since the server was reached.
    EXPECT_FALSE(found.unreachable) << c.name;
  }
  // Not HTML: nothing more is asked of the site.
  TestSite json;
  json.Serve("/", Answer{200, "application/json", "{}"});
  EXPECT_FALSE(FindIcon(*fetcher, json.origin(), options).icon);
  EXPECT_EQ(json.requests().size(), 1u);
}

TEST(IconLookup, FollowsAPageToAnotherSite) {
  TestSite first, second;
  first.Redirect("/", second.origin() + "/welcome");
  second.Serve("/welcome", Html("<p>no declaration"));
  // The first site has no icon, so blue shows that the origin reached by the redirect is used.
  second.Serve("/favicon.ico", Png(kBlue));
  auto fetcher = NewSoupFetcher();
  LookupResult found = FindIcon(*fetcher, first.origin(), {});
  ASSERT_TRUE(found.icon) << found.detail;
  EXPECT_EQ(PixelOf(found.icon->png, 0, 0), kBlue);
}

TEST(IconLookup, AnUnreachableSiteIsToldApart) {
  auto fetcher = NewSoupFetcher();
  LookupResult found = FindIcon(*fetcher, DeadOrigin(), {});
  EXPECT_FALSE(found.icon);
  EXPECT_TRUE(found.unreachable);
}

}  // namespace
}  // namespace orvanti::site_icons
