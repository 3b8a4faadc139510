// The service and its cache: a real local server, a real folder, an injected clock.
#include "site_icons/service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>

#include "site_icons/test_pictures.h"
#include "site_icons/test_site.h"

namespace orvanti::site_icons {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::Picture;
using testing::PixelOf;
using testing::TestSite;

constexpr uint32_t kRed = 0xff0000ff, kBlue = 0x0000ffff;

class SiteIconsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::MakeTempDir();
    ASSERT_FALSE(root_.empty());
    ASSERT_TRUE(site_.ok());
    Open();
  }
  void TearDown() override {
    icons_.reset();
    std::filesystem::remove_all(root_);
  }
  void Open(int workers = 2) {
    icons_.reset();
    SiteIcons::Options options;
    options.dir = root_ / "site-icons";
    options.now = [this] { return CacheEntry::Time(std::chrono::seconds(clock_.load())); };
    options.workers = workers;
    options.lookup.time_limit = 1000ms;
    icons_ = std::make_unique<SiteIcons>(std::move(options));
  }
  void Later(std::chrono::hours h) { clock_ += std::chrono::seconds(h).count(); }

  void ServeIcon(TestSite& site, uint32_t colour) {
    site.Serve("/", Answer{200, "text/html", "<link rel=icon href=/i.png>"});
    site.Serve("/i.png", Answer{200, "image/png", Picture("png", 64, 64, colour)});
  }

  // The answer, once it comes. 0 for "no icon", else the icon's colour.
  uint32_t Wait(const std::string& origin) {
    std::promise<std::optional<std::string>> got;
    icons_->Get(origin, [&got](std::optional<std::string> png) { got.set_value(std::move(png)); });
    auto png = got.get_future().get();
    return png ? PixelOf(*png, 0, 0) : 0;
  }
  // The answer when it comes at once (from the cache); nullopt when Get
  // started a lookup to answer.
  std::optional<uint32_t> AtOnce(const std::string& origin) {
    std::optional<uint32_t> colour;
    auto got = std::make_shared<std::promise<void>>();
    icons_->Get(origin, [&colour, got](std::optional<std::string> png) {
      colour = png ? PixelOf(*png, 0, 0) : 0;
      got->set_value();
    });
    if (!colour) got->get_future().wait();  // let it finish before `colour` goes
    return colour;
  }

  std::filesystem::path root_;
  std::atomic<int64_t> clock_{1'700'000'000};
  TestSite site_;
  std::unique_ptr<SiteIcons> icons_;
};

TEST_F(SiteIconsTest, KeptServedAndStillThereAfterARestartWithTheSiteGone) {
  ServeIcon(site_, kRed);
  EXPECT_EQ(Wait(site_.origin()), kRed);
  const size_t asked = site_.requests().size();
  EXPECT_EQ(AtOnce(site_.origin()), kRed);
  Later(24h * 6);
  EXPECT_EQ(AtOnce(site_.origin()), kRed);
  icons_->WaitIdle();
  EXPECT_EQ(site_.requests().size(), asked);

  site_.ForgetAll();
  Open();
  EXPECT_EQ(AtOnce(site_.origin()), kRed);

  // Private like the rest of the data.
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "site-icons").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  IconCache cache(root_ / "site-icons");
  ASSERT_EQ(::stat(cache.PathOf(site_.origin()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SiteIconsTest, RefreshedAfterAWeekAndKeptWhenTheRefreshFails) {
  ServeIcon(site_, kRed);
  EXPECT_EQ(Wait(site_.origin()), kRed);

  // A week on, the site has a new icon: the old one is answered at once and
  // the new one replaces it in the background.
  ServeIcon(site_, kBlue);
  Later(24h * 7 + 1h);
  EXPECT_EQ(AtOnce(site_.origin()), kRed);
  icons_->WaitIdle();
  EXPECT_EQ(AtOnce(site_.origin()), kBlue);
  // The same through Kept, which the scheme uses.
  ServeIcon(site_, kRed);
  Later(24h * 7 + 1h);
  auto kept = icons_->Kept(site_.origin());
  ASSERT_TRUE(kept);
  EXPECT_EQ(PixelOf(*kept, 0, 0), kBlue);
  icons_->WaitIdle();
  EXPECT_EQ(AtOnce(site_.origin()), kRed);
  ServeIcon(site_, kBlue);
  Later(24h * 7 + 1h);
  EXPECT_EQ(AtOnce(site_.origin()), kRed);
  icons_->WaitIdle();

  // Another week on, the site answers nothing useful: the kept one stays,
  // and the site is not asked again within the day.
  site_.ForgetAll();
  Later(24h * 8);
  EXPECT_EQ(AtOnce(site_.origin()), kBlue);
  icons_->WaitIdle();
  const size_t asked = site_.requests().size();
  EXPECT_EQ(AtOnce(site_.origin()), kBlue);
  Later(12h);
  EXPECT_EQ(AtOnce(site_.origin()), kBlue);
  icons_->WaitIdle();
  EXPECT_EQ(site_.requests().size(), asked);
  // After that day it is asked again.
  ServeIcon(site_, kRed);
  Later(13h);
  EXPECT_EQ(AtOnce(site_.origin()), kBlue);
  icons_->WaitIdle();
  EXPECT_EQ(AtOnce(site_.origin()), kRed);
}

TEST_F(SiteIconsTest, ASiteWithoutIconIsAskedAgainAfterADay) {
  site_.Serve("/", Answer{200, "text/html", "<p>no icon here"});
  EXPECT_EQ(Wait(site_.origin()), 0u);
  const size_t asked = site_.requests().size();
  Later(23h);
  EXPECT_EQ(AtOnce(site_.origin()), 0u);
  EXPECT_EQ(site_.requests().size(), asked);

  ServeIcon(site_, kBlue);
  Later(2h);
  EXPECT_FALSE(AtOnce(site_.origin()).has_value() && *AtOnce(site_.origin()) == 0u);
  EXPECT_EQ(AtOnce(site_.origin()), kBlue);
}

TEST_F(SiteIconsTest, AnUnreachableSiteIsNotRemembered) {
  std::string dead;
  {
    TestSite gone;
    dead = gone.origin();
  }
  EXPECT_EQ(Wait(dead), 0u);
  EXPECT_FALSE(IconCache(root_ / "site-icons").Read(dead));
}

TEST_F(SiteIconsTest, OneLookupPerOriginAndBadSitesDisturbNoOther) {
  Answer slow_page{200, "text/html", "<link rel=icon href=/i.png>"};
  slow_page.delay = 300ms;
  site_.Serve("/", slow_page);
  site_.Serve("/i.png", Answer{200, "image/png", Picture("png", 32, 32, kRed)});

  TestSite stuck, huge, broken;
  Answer never{200, "text/html", "<p>"};
  never.delay = 5000ms;
  stuck.Serve("/", never);
  huge.Serve("/", Answer{200, "text/html", std::string(std::size_t{2} << 20, 'x')});
  broken.Serve("/", Answer{200, "text/html", "<link rel=icon href=/a.png>"});
  broken.Serve("/a.png", Answer{200, "image/png", "\x89PNG\r\n\x1a\n!!"});

  std::vector<std::future<std::optional<std::string>>> same;
  std::vector<std::promise<std::optional<std::string>>> promises(13);
  for (int i = 0; i < 10; ++i) {
    same.push_back(promises[i].get_future());
    icons_->Get(site_.origin(), [&promises, i](std::optional<std::string> png) { promises[i].set_value(png); });
  }
  std::vector<std::future<std::optional<std::string>>> bad;
  int n = 10;
  for (TestSite* s : {&stuck, &huge, &broken}) {
    bad.push_back(promises[n].get_future());
    icons_->Get(s->origin(), [&promises, n](std::optional<std::string> png) { promises[n].set_value(png); });
    ++n;
  }
  for (auto& f : same) {
    auto png = f.get();
    ASSERT_TRUE(png);
    EXPECT_EQ(PixelOf(*png, 0, 0), kRed);
  }
  for (auto& f : bad) EXPECT_FALSE(f.get());
  EXPECT_EQ(site_.Hits("/"), 1);
  EXPECT_EQ(site_.Hits("/i.png"), 1);
}

TEST_F(SiteIconsTest, ADamagedFileIsLookedUpAgain) {
  ServeIcon(site_, kRed);
  EXPECT_EQ(Wait(site_.origin()), kRed);
  IconCache cache(root_ / "site-icons");
  const auto path = cache.PathOf(site_.origin());
  const struct {
    const char* name;
    std::string content;
  } damages[] = {
      {"empty", ""},
      {"another origin", "orvanti-site-icon 1\norigin http://elsewhere\nfetched 1\nasked 1\ntype none\n\n"},
      {"no body", "orvanti-site-icon 1\norigin " + site_.origin() + "\nfetched 1\nasked 1\ntype image/png\n\n"},
      {"bad time", "orvanti-site-icon 1\norigin " + site_.origin() + "\nfetched x\nasked 1\ntype none\n\n"},
      {"none with a body", "orvanti-site-icon 1\norigin " + site_.origin() + "\nfetched 0\nasked 1\ntype none\n\nx"},
      {"header cut short", "orvanti-site-icon 1\norigin " + site_.origin() + "\nfetched 0\nasked 1\ntype none\n"},
      {"another type", "orvanti-site-icon 1\norigin " + site_.origin() + "\nfetched 1\nasked 1\ntype image/gif\n\nGIF"},
  };
  for (const auto& d : damages) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << d.content;
    EXPECT_FALSE(cache.Read(site_.origin())) << d.name;
    EXPECT_FALSE(cache.ReadHeader(site_.origin())) << d.name;
    EXPECT_EQ(Wait(site_.origin()), kRed) << d.name;
  }
}

// StateOf tells, from the cache alone, what Get will do: answer an icon at
// once, answer "none" at once, or look the site up.
TEST_F(SiteIconsTest, StateOfTellsWhatGetWillDoWithoutAskingAnySite) {
  using State = SiteIcons::State;
  IconCache cache(root_ / "site-icons");
  const auto now = [this] { return CacheEntry::Time(std::chrono::seconds(clock_.load())); };
  const std::string png = Picture("png", 16, 16, kBlue);
  const struct {
    const char* name;
    std::function<void(const std::string& origin)> keep;
    State state;
  } cases[] = {
      {"kept", [&](const std::string& o) { cache.Write({o, png, now(), now()}); }, State::kKept},
      {"kept, due for a refresh",
       [&](const std::string& o) { cache.Write({o, png, now() - 24h * 8, now() - 24h * 8}); }, State::kKept},
      {"none, asked within the day",
       [&](const std::string& o) { cache.Write({o, std::nullopt, {}, now() - 23h}); }, State::kNone},
      {"none, due to be asked again",
       [&](const std::string& o) { cache.Write({o, std::nullopt, {}, now() - 25h}); }, State::kUnknown},
      {"damaged", [&](const std::string& o) { std::ofstream(cache.PathOf(o)) << "orvanti-site-icon 1\norigin " << o; },
       State::kUnknown},
      {"never seen", [](const std::string&) {}, State::kUnknown},
  };
  for (const auto& c : cases) {
    TestSite site;
    ASSERT_TRUE(site.ok());
    ServeIcon(site, kRed);
    c.keep(site.origin());
    EXPECT_EQ(icons_->StateOf(site.origin()), c.state) << c.name;
    icons_->WaitIdle();
    EXPECT_TRUE(site.requests().empty()) << c.name;

    // Get answers a known state before it returns.
    std::promise<std::optional<std::string>> got;
    std::atomic<bool> answered = false;
    icons_->Get(site.origin(), [&](std::optional<std::string> png) {
      answered = true;
      got.set_value(std::move(png));
    });
    if (c.state != State::kUnknown) EXPECT_TRUE(answered.load()) << c.name;
    const auto png_got = got.get_future().get();
    EXPECT_EQ(png_got.has_value(), c.state != State::kNone) << c.name;
    icons_->WaitIdle();
    // An unknown site was looked up to answer.
    if (c.state == State::kUnknown) EXPECT_EQ(site.Hits("/"), 1) << c.name;
  }
  EXPECT_EQ(icons_->StateOf("file:///etc/passwd"), State::kUnknown);
}

TEST_F(SiteIconsTest, OnlyCanonicalOrigins) {
  ServeIcon(site_, kRed);
  for (const std::string& bad : {site_.origin() + "/path", std::string("file:///etc/passwd"), std::string("")}) {
    EXPECT_EQ(AtOnce(bad), 0u) << bad;
  }
  EXPECT_TRUE(site_.requests().empty());
}

}  // namespace
}  // namespace orvanti::site_icons
