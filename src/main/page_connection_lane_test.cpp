#include "page_connection_lane.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "shell/main_queue.h"

namespace orvanti {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A real backend over a fresh data folder, a real router, and the shell's
// main-thread queue drained by the test thread.
class PageConnectionLaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (std::filesystem::temp_directory_path() / "orvanti-page-lane.XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    cloud::Options options;
    options.data_dir = dir_;
    options.scrypt = {4, 8, 1};
    options.watch_other_processes = false;
    auto opened = cloud::Backend::Open(std::move(options));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<cloud::Backend>>(opened));
    backend_ = std::move(std::get<std::unique_ptr<cloud::Backend>>(opened));
    router_ = std::make_unique<bridge::Router>(2, [this](std::function<void()> task) { main_.Post(std::move(task)); });
    lane_ = std::make_unique<PageConnectionLane>(*backend_, *router_,
                                                 [this](std::function<void()> task) { main_.Post(std::move(task)); },
                                                 [this](std::string text) { sent_.push_back(json::parse(text)); });
  }
  void TearDown() override {
    if (lane_) lane_->Close();
    router_.reset();
    main_.Close();
    lane_.reset();
    backend_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Sends one call as page `page` and waits for its reply.
  json Call(uint64_t page, const std::string& method, const json& args, const std::string& token = "") {
    std::mutex mu;
    std::condition_variable cv;
    std::string reply;
    json envelope = {{"id", ++id_}, {"method", method}, {"args", args}};
    if (!token.empty()) envelope["token"] = token;
    router_->Dispatch(envelope.dump(), [&](std::string text) {
      std::lock_guard<std::mutex> lock(mu);
      reply = std::move(text);
      cv.notify_all();
    }, page);
    std::unique_lock<std::mutex> lock(mu);
    cv.wait_for(lock, 30s, [&] { return !reply.empty(); });
    return reply.empty() ? json() : json::parse(reply);
  }

  std::string SignUp(uint64_t page) {
    json r = Call(page, "auth.createUser", {{"email", "ana@example.com"}, {"password", "secret1"}});
    EXPECT_EQ(r["ok"], true) << r.dump();
    uid_ = r["value"]["uid"].get<std::string>();
    return r["value"]["refreshToken"].get<std::string>();
  }
  json WriteName(uint64_t page, const std::string& token, const std::string& name) {
    return Call(page, "store.set",
                {{"path", "users/" + uid_}, {"fields", {{"nombre", {{"stringValue", name}}}}}, {"merge", true}},
                token);
  }

  std::filesystem::path dir_;
  shell::MainQueue main_{[] {}};
  std::unique_ptr<cloud::Backend> backend_;
  std::unique_ptr<bridge::Router> router_;
  std::unique_ptr<PageConnectionLane> lane_;
  std::vector<json> sent_;  // main thread (the test thread) only
  int64_t id_ = 0;
  std::string uid_;
};

TEST_F(PageConnectionLaneTest, BeforeTheFirstPageThereIsNoConnection) {
  EXPECT_EQ(lane_->page(), 0u);
  json r = Call(0, "store.get", {{"path", "users/x"}});
  EXPECT_EQ(r["error"]["code"], "host/unavailable");
  EXPECT_EQ(r["error"]["message"], "The backend is not connected.");
}

TEST_F(PageConnectionLaneTest, EachPageHasItsOwnConnectionAndAnEarlierPagesCallsAreRefused) {
  lane_->PageCommitted();
  const uint64_t first = lane_->page();
  const std::string token = SignUp(first);
  EXPECT_EQ(Call(first, "store.listenDoc", {{"sub", 1}, {"path", "users/" + uid_}}, token)["ok"], true);
  main_.Drain();
  ASSERT_EQ(sent_.size(), 1u);  // the first snapshot
  EXPECT_EQ(sent_[0]["sub"], 1);

  // The first page's snapshot of this write is still on the main queue
  // when the page is replaced: it never reaches the new page.
  EXPECT_EQ(WriteName(first, token, "Ana")["ok"], true);
  lane_->PageCommitted();
  const uint64_t second = lane_->page();
  EXPECT_EQ(second, first + 1);
  main_.Drain();
  EXPECT_EQ(sent_.size(), 1u);

  // A call of the first page that arrives now is refused, not run on the
  // second page's connection.
  json late = WriteName(first, token, "late");
  EXPECT_EQ(late["error"]["code"], "host/unavailable");
  EXPECT_EQ(late["error"]["message"], "The page that made this call is gone.");

  // The second page's connection works (the session outlives the page) and
  // starts with no subscription: its write makes no event.
  EXPECT_EQ(WriteName(second, token, "Beatriz")["ok"], true);
  json got = Call(second, "store.get", {{"path", "users/" + uid_}}, token);
  EXPECT_EQ(got["value"]["fields"]["nombre"]["stringValue"], "Beatriz");
  main_.Drain();
  EXPECT_EQ(sent_.size(), 1u);

  // Its own subscription's events do reach it.
  EXPECT_EQ(Call(second, "store.listenDoc", {{"sub", 7}, {"path", "users/" + uid_}}, token)["ok"], true);
  main_.Drain();
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1]["sub"], 7);
}

TEST_F(PageConnectionLaneTest, CloseEndsTheLastConnection) {
  lane_->PageCommitted();
  const std::string token = SignUp(lane_->page());
  EXPECT_EQ(Call(lane_->page(), "store.listenDoc", {{"sub", 1}, {"path", "users/" + uid_}}, token)["ok"], true);
  lane_->Close();
  json r = WriteName(lane_->page(), token, "after");
  EXPECT_EQ(r["error"]["code"], "host/unavailable");
  main_.Drain();
  EXPECT_EQ(sent_.size(), 1u);  // the first snapshot only
}

}  // namespace
}  // namespace orvanti
