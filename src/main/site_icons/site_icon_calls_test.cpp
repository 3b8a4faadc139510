// The page's side of the service through a real router, a real cache folder
// and a real local site: the host call, then the scheme answering from the
// cache.
#include "site_icons/site_icon_calls.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include <nlohmann/json.hpp>

#include "site_icons/origin.h"
#include "site_icons/test_pictures.h"
#include "site_icons/test_site.h"

namespace orvanti::site_icons {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Answer;
using testing::Picture;
using testing::PixelOf;
using testing::TestSite;

constexpr std::string_view kApp = "orvanti://localhost";

std::string Encoded(const std::string& origin) {
  gchar* text = g_uri_escape_string(origin.c_str(), nullptr, FALSE);
  std::string encoded(text);
  g_free(text);
  return encoded;
}

class SiteIconCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::MakeTempDir();
    ASSERT_FALSE(root_.empty());
    ASSERT_TRUE(site_.ok());
    SiteIcons::Options options;
    options.dir = root_ / "site-icons";
    options.lookup.time_limit = 2000ms;
    icons_ = std::make_shared<SiteIcons>(std::move(options));
    // Inline handlers run at once on the posting thread: the test's "main thread".
    router_ = std::make_unique<bridge::Router>(1, [](std::function<void()> task) { task(); });
    AddSiteIconCalls(*router_, icons_);
    // The fallback answers "page" for any address. An empty answer from scheme_ therefore shows
    // that the request was treated as an icon request and not passed on.
    scheme_ = ServeKeptIcons([](std::string_view) { return shell::SchemeAnswer{"page", "text/html"}; },
                             icons_, std::string(kApp));
  }
  void TearDown() override {
    router_.reset();
    icons_.reset();
    std::filesystem::remove_all(root_);
  }

  // Sends one call as JSON text and blocks until its reply. The reply can arrive on this thread,
  // as for a refused argument, or on another one, so it is handed over under a mutex.
  json Call(const json& args, const std::string& method = "siteIcon") {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<json> reply;
    router_->Dispatch(json{{"id", 7}, {"method", method}, {"args", args}}.dump(), [&](std::string text) {
      std::lock_guard lock(mu);
      reply = json::parse(text);
      // Notified with the lock held, so that Call cannot return and destroy `cv` while notify_all
      // is still using it.
      cv.notify_all();
    });
    std::unique_lock lock(mu);
    // The predicate covers a reply that came before the wait began. After 30 seconds a null json
    // is returned, which fails the caller's expectations instead of hanging the run.
    cv.wait_for(lock, 30s, [&] { return reply.has_value(); });
    return reply.value_or(json());
  }
  std::optional<shell::SchemeAnswer> Ask(const std::string& origin, const std::string& query = "") {
    return scheme_(std::string(kApp) + std::string(kIconPathPrefix) + Encoded(origin) + query);
  }

  std::filesystem::path root_;
  TestSite site_;
  std::shared_ptr<SiteIcons> icons_;
  std::unique_ptr<bridge::Router> router_;
  shell::SchemeHandler scheme_;
};

TEST_F(SiteIconCallsTest, TheCallFetchesAndTheSchemeServesFromTheCache) {
  site_.Serve("/", Answer{200, "text/html", "<link rel=icon href=/i.png sizes=64x64>"});
  site_.Serve("/i.png", Answer{200, "image/png", Picture("png", 64, 64, 0xff0000ff)});

  // Not kept yet: the scheme fails and asks nobody.
  EXPECT_FALSE(Ask(site_.origin()));
  EXPECT_TRUE(site_.requests().empty());

  json reply = Call({{"origin", site_.origin()}});
  EXPECT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(reply["value"], json({{"icon", true}}));
  // The baseline after the lookup: any later request to the site would raise this count.
  const size_t asked = site_.requests().size();

  // The query is not part of the origin: the address with "?v=1" must find the same icon as the
  // one without.
  auto answer = Ask(site_.origin(), "?v=1");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->content_type, "image/png");
  EXPECT_EQ(PixelOf(answer->body, 0, 0), 0xff0000ffu);
  // Served from the cache, even with the site gone.
  site_.ForgetAll();
  EXPECT_TRUE(Ask(site_.origin()));
  EXPECT_EQ(site_.requests().size(), asked);

  // Every other address goes to the store.
  auto page = scheme_(std::string(kApp) + "/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "page");
}

TEST_F(SiteIconCallsTest, ASiteWithoutIconAndBadArguments) {
  site_.Serve("/", Answer{200, "text/html", "<p>nothing declared"});
  json none = Call({{"origin", site_.origin()}});
  EXPECT_EQ(none["value"], json({{"icon", false}})) << none.dump();
  EXPECT_FALSE(Ask(site_.origin()));

  const size_t asked = site_.requests().size();
  // In order: no origin, not a string, an origin with a path and query, a scheme other than http
  // or https, and a scheme in capitals. The unchanged request count below shows that each is
  // refused before any lookup.
  for (const json& args : {json::object(), json{{"origin", 5}}, json{{"origin", site_.origin() + "/path?token=x"}},
                           json{{"origin", "file:///etc/passwd"}}, json{{"origin", "HTTP://127.0.0.1:1"}}}) {
    json reply = Call(args);
    EXPECT_EQ(reply["ok"], false) << args.dump();
    EXPECT_EQ(reply["error"]["code"], "host/bad-request") << args.dump();
  }
  EXPECT_EQ(site_.requests().size(), asked);
  // An empty origin, an extra path segment after the encoded text, and a file address. Each must
  // fail here and not fall through to the handler that answers "page".
  for (const std::string& uri : {std::string(kApp) + "/site-icon/", std::string(kApp) + "/site-icon/a%2Fb/c",
                                 std::string(kApp) + "/site-icon/file%3A%2F%2F%2Fetc%2Fpasswd"}) {
    EXPECT_FALSE(scheme_(uri)) << uri;
  }
}

TEST_F(SiteIconCallsTest, StatesComeFromTheCacheAloneAndAskNoSite) {
  // A second cache object on the folder that icons_ uses, so the test can put entries of a chosen
  // age there without any lookup.
  IconCache cache(root_ / "site-icons");
  const auto now = std::chrono::system_clock::now();
  const std::string png = Picture("png", 16, 16, 0xff0000ff);
  // One site for each row of `cases`, matched by index; a new row needs a larger array. Separate
  // sites also show which case caused a request.
  TestSite sites[5];
  // The rows fix the age rules. An icon from 30 days ago is still "kept". A recorded miss counts
  // as "none" after 1 hour but is "unknown" again after 48. A file holding just its first line
  // counts as "unknown", like a site with no file.
  const struct {
    const char* name;
    std::function<void(const std::string& origin)> keep;
    const char* state;
  } cases[] = {
      {"kept", [&](const std::string& o) { cache.Write({o, png, now - 24h * 30, now - 24h * 30}); }, "kept"},
      {"none, asked lately", [&](const std::string& o) { cache.Write({o, std::nullopt, {}, now - 1h}); }, "none"},
      {"none, asked two days ago", [&](const std::string& o) { cache.Write({o, std::nullopt, {}, now - 48h}); },
       "unknown"},
      {"damaged", [&](const std::string& o) { std::ofstream(cache.PathOf(o)) << "orvanti-site-icon 1\n"; }, "unknown"},
      {"never seen", [](const std::string&) {}, "unknown"},
  };
  json origins = json::array();
  json expected = json::object();
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(sites[i].ok());
    // Every site could deliver a good icon, even those expected to be "none" or "unknown". A
    // lookup started by mistake would show up as requests to the site.
    sites[i].Serve("/", Answer{200, "text/html", "<link rel=icon href=/i.png>"});
    sites[i].Serve("/i.png", Answer{200, "image/png", png});
    cases[i].keep(sites[i].origin());
    origins.push_back(sites[i].origin());
    origins.push_back(sites[i].origin());  // asked twice, answered once
    expected[sites[i].origin()] = cases[i].state;
  }
  json reply = Call({{"origins", origins}}, "siteIconStates");
  EXPECT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(reply["value"], json({{"states", expected}})) << reply.dump();
  // No lookup and no refresh started, not even for the month-old icon.
  icons_->WaitIdle();
  // Counted only after WaitIdle, so that work begun in the background by the call would have
  // reached the sites by now.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(sites[i].requests().empty()) << cases[i].name;

  // An empty list is a valid question with an empty answer, not a bad request.
  EXPECT_EQ(Call({{"origins", json::array()}}, "siteIconStates")["value"], json({{"states", json::object()}}));
  json most = json::array();
  // The names are all different, since repeated ones would merge into one key and the reply would
  // hold fewer than kMostStateOrigins states.
  for (size_t i = 0; i < kMostStateOrigins; ++i) most.push_back("https://h" + std::to_string(i) + ".example");
  EXPECT_EQ(Call({{"origins", most}}, "siteIconStates")["value"]["states"].size(), kMostStateOrigins);

  json too_many = most;
  too_many.push_back("https://one-more.example");
  // Two of the lists begin with a valid origin followed by a bad item, which shows that one bad
  // item refuses the whole list. The last list is one origin over the limit: 10001 against 10000.
  for (const json& args : {json::object(), json{{"origins", sites[0].origin()}}, json{{"origins", json::array({sites[0].origin(), 5})}},
                           json{{"origins", json::array({sites[0].origin(), sites[1].origin() + "/path?token=x"})}},
                           json{{"origins", json::array({"HTTP://127.0.0.1:1"})}},
                           json{{"origins", json::array({"file:///etc/passwd"})}},
                           json{{"origins", too_many}}}) {
    json bad = Call(args, "siteIconStates");
    // Cut to 200 characters because the oversized list would otherwise flood the failure message.
    EXPECT_EQ(bad["ok"], false) << args.dump().substr(0, 200);
    EXPECT_EQ(bad["error"]["code"], "host/bad-request") << args.dump().substr(0, 200);
  }
}

}  // namespace
}  // namespace orvanti::site_icons
