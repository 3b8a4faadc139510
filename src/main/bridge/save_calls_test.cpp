/*
 * Drives showSaveDialog and writeFileBytes through a real Router, with a scripted Person in place
 * of the native chooser and real files in a temporary folder. SaveCalls turns each call into an
 * envelope, dispatches it and waits for the reply, so the steps of a test run strictly one after
 * another. The tests cover who may write and how often, which failures keep the grant, what a
 * failed write leaves on disk, and what reaches the chooser. Each test builds its own SaveCalls,
 * so no grant carries over.
 */
#include "bridge/save_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/envelope.h"
#include "bridge/test_files.h"
#include "common/base64.h"

namespace orvanti::bridge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_files::Names;
using test_files::ReadFile;
using test_files::TempDir;
using test_files::WriteFile;

// The person at the save chooser: answers each opening with the next of the
// answers a test gave, and remembers what the chooser was asked to show.
class Person {
 public:
  // Answers queue up in order, one for each opening of the chooser; nullopt stands for a cancel.
  void WillAnswer(std::optional<std::string> path) {
    std::lock_guard<std::mutex> lock(mu_);
    answers_.push_back(std::move(path));
  }
  SaveChooser Chooser() {
    // The returned function keeps a pointer to this Person, which therefore has to outlive the
    // router that holds the chooser.
    return [this](SaveDialogOptions options, std::function<void(std::optional<std::string>)> done) {
      std::optional<std::string> answer;
      {
        std::lock_guard<std::mutex> lock(mu_);
        shown_.push_back(options);
        // With no answer queued the result stays nullopt, so an unexpected opening acts as a
        // cancel instead of blocking the test.
        if (!answers_.empty()) {
          answer = answers_.front();
          answers_.pop_front();
        }
      }
      // Called after the lock is released, because done runs the bridge's own code and the mutex
      // should guard only the two lists.
      done(answer);
    };
  }
  std::vector<SaveDialogOptions> Shown() {
    std::lock_guard<std::mutex> lock(mu_);
    return shown_;
  }

 private:
  std::mutex mu_;
  std::deque<std::optional<std::string>> answers_;
  std::vector<SaveDialogOptions> shown_;
};

// A router with only the save calls; the "main thread" is whichever thread
// posts (the chooser above never blocks).
class SaveCalls {
 public:
  // The second router argument runs a posted task at once on the posting thread, so no event loop
  // is needed. `ops` is passed on by reference and has to outlive this object.
  explicit SaveCalls(const FileOps& ops = SystemFileOps())
      : router_(2, [](std::function<void()> task) { task(); }) {
    AddSaveCalls(router_, person.Chooser(), ops);
  }
  // Sends one call and blocks until its reply comes. The reply may be set on a worker thread,
  // hence the promise. A fresh id goes into each envelope, and `page` plays the page load that the
  // grant is tied to.
  json Call(std::string method, json args, uint64_t page = 1) {
    std::promise<std::string> reply;
    auto future = reply.get_future();
    const json env = {{"id", ++id_}, {"method", std::move(method)}, {"args", std::move(args)}};
    router_.Dispatch(
        env.dump(), [&reply](std::string text) { reply.set_value(std::move(text)); }, page);
    // A lost reply ends the wait after 30 seconds, so that it shows up as a failure and not as a
    // hanging test run.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      return json{{"timeout", true}};
    return json::parse(future.get());
  }
  // Queues the answer first, since the chooser takes it during the call. Null options leave the
  // "options" key out altogether, which tests the path without any options.
  json Choose(std::optional<std::string> answer, json options = nullptr, uint64_t page = 1) {
    person.WillAnswer(std::move(answer));
    return Call("showSaveDialog", options.is_null() ? json::object() : json{{"options", options}},
                page);
  }
  json Write(const fs::path& path, const std::string& bytes, uint64_t page = 1) {
    return Call("writeFileBytes", {{"path", path.string()}, {"data", common::EncodeBase64(bytes)}},
                page);
  }

  // Declared before router_, so it is destroyed after it: the chooser inside the router points
  // here.
  Person person;

 private:
  Router router_;
  int64_t id_ = 0;
};

// Gives "" for a successful reply, so a table of expected codes can hold successes and refusals
// alike.
std::string CodeOf(const json& reply) {
  return reply.value("ok", false) ? "" : reply["error"]["code"].get<std::string>();
}

TEST(SaveCalls, OnlyTheFileJustChosenIsWrittenAndOnlyOnce) {
  TempDir dir;
  const fs::path chosen = dir.path() / "board.json";
  const fs::path other = dir.path() / "other.json";
  const fs::path outside = dir.path() / "outside.json";
  WriteFile(outside, "theirs");
  SaveCalls calls;

  // Nothing chosen yet: nothing may be written.
  EXPECT_EQ(CodeOf(calls.Write(chosen, "a")), "host/not-allowed");

  const json answer = calls.Choose(chosen.string());
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  EXPECT_EQ(answer["value"], chosen.string());

  struct Step {
    const char* name;
    fs::path path;
    uint64_t page;
    const char* code;  // "" when the write goes through
  };
  // The order matters. The three refusals come before the valid write and so prove that a wrong
  // path or page does not use up the grant; the last step proves that the valid write does.
  const Step steps[] = {
      {"another path", other, 1, "host/not-allowed"},
      {"a file that exists elsewhere", outside, 1, "host/not-allowed"},
      {"the same path from another page load", chosen, 2, "host/not-allowed"},
      {"the chosen path", chosen, 1, ""},
      {"the chosen path a second time", chosen, 1, "host/not-allowed"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    const json reply = calls.Write(s.path, std::string("bytes of ") + s.name, s.page);
    EXPECT_EQ(CodeOf(reply), s.code) << reply.dump();
    if (*s.code != '\0') {
      EXPECT_NE(reply["error"]["message"].get<std::string>().find("save dialog"),
                std::string::npos);
    }
  }
  EXPECT_EQ(ReadFile(chosen), "bytes of the chosen path");
  EXPECT_EQ(ReadFile(outside), "theirs");
  // The exact set of names also shows that the refused write to other.json made no file and that
  // no temporary file stayed behind.
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"board.json", "outside.json"}));

  // A later answer replaces the grant; a cancel leaves none.
  ASSERT_TRUE(calls.Choose(other.string())["ok"].get<bool>());
  // The grant for other.json is still unused here, so the refusal below can only come from the
  // cancel having cleared it.
  const json cancelled = calls.Choose(std::nullopt);
  EXPECT_EQ(cancelled["value"], nullptr);
  EXPECT_EQ(CodeOf(calls.Write(other, "x")), "host/not-allowed");
  EXPECT_FALSE(fs::exists(other));
}

TEST(SaveCalls, ABadCallLeavesTheGrantForTheGoodOne) {
  TempDir dir;
  const fs::path chosen = dir.path() / "export.html";
  SaveCalls calls;
  ASSERT_TRUE(calls.Choose(chosen.string())["ok"].get<bool>());
  // Each of these fails before the grant is taken, so one dialog answer has to last through the
  // whole loop and the oversized write up to the good write at the end.
  const std::pair<const char*, json> bad[] = {
      {"no data", {{"path", chosen.string()}}},
      {"data not text", {{"path", chosen.string()}, {"data", 12}}},
      {"data not base64", {{"path", chosen.string()}, {"data", "a!b="}}},
      {"no path", {{"data", "AAAA"}}},
  };
  for (const auto& [name, args] : bad) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CodeOf(calls.Call("writeFileBytes", args)), "host/bad-request");
  }
  // One byte over the limit is 20971521 bytes, or 27962028 base64 characters, the same length as
  // for a file of exactly the limit. The estimate from the text length lets it pass, so this
  // reaches the exact test on the decoded size.
  const std::string too_big((kMaxWriteBytes + 1), 'x');
  EXPECT_EQ(CodeOf(calls.Write(chosen, too_big)), "host/too-large");
  EXPECT_FALSE(fs::exists(chosen));

  const json ok = calls.Write(chosen, "<!DOCTYPE NETSCAPE-Bookmark-file-1>");
  EXPECT_TRUE(ok["ok"].get<bool>()) << ok.dump();
  EXPECT_EQ(ReadFile(chosen), "<!DOCTYPE NETSCAPE-Bookmark-file-1>");
}

// A write that fails half-way (the disk fills) through the real calls.
class DiskFullAfter : public FileOps {
 public:
  explicit DiskFullAfter(size_t bytes) : left_(bytes) {}
  // Passes on at most left_ bytes, so the write that crosses the limit comes back short, as on a
  // real disk, and the next one fails with ENOSPC. Only bytes really written are counted.
  ssize_t Write(int fd, const void* data, size_t size) const override {
    if (left_ == 0) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t n = FileOps::Write(fd, data, std::min(size, left_));
    if (n > 0) left_ -= static_cast<size_t>(n);
    return n;
  }

 private:
  // Mutable because FileOps::Write is const, while the remaining space has to shrink from call to
  // call.
  mutable size_t left_;
};

TEST(SaveCalls, AWriteThatFailsHalfWayLeavesTheOldFile) {
  TempDir dir;
  const fs::path chosen = dir.path() / "backup.json";
  WriteFile(chosen, "the backup of yesterday");
  const DiskFullAfter ops(1000);
  SaveCalls calls(ops);
  ASSERT_TRUE(calls.Choose(chosen.string())["ok"].get<bool>());
  // Of the 100000 bytes only the first 1000 fit, so the failure comes after part of the new
  // content has been written. The old text and the single name below show that this part neither
  // touched the chosen file nor stayed in the folder.
  const json reply = calls.Write(chosen, std::string(100000, 'n'));
  EXPECT_EQ(CodeOf(reply), "host/write-failed") << reply.dump();
  EXPECT_EQ(ReadFile(chosen), "the backup of yesterday");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"backup.json"});
}

TEST(SaveCalls, TheChooserGetsTheNameAndFiltersBadOptionsShowNoChooser) {
  SaveCalls calls;
  const json options = {
      {"suggestedName", "orvanti-bookmarks.html"},
      {"filters", json::array({{{"name", "Web page"}, {"extensions", {"html", ".HTM"}}}})}};
  ASSERT_TRUE(calls.Choose(std::nullopt, options)["ok"].get<bool>());
  ASSERT_TRUE(calls.Choose(std::nullopt)["ok"].get<bool>());
  const auto shown = calls.person.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].suggested_name, "orvanti-bookmarks.html");
  // A leading dot is dropped and the case is kept: ".HTM" arrives as "HTM".
  EXPECT_EQ(shown[0].extensions, (std::vector<std::string>{"html", "HTM"}));
  EXPECT_EQ(shown[1].suggested_name, "");
  EXPECT_TRUE(shown[1].extensions.empty());

  // The 256-byte name is one over the limit. The last entry has a valid shape apart from its
  // filters, so its error comes from the parser shared with showOpenDialog.
  const json bad[] = {
      "name.json",
      {{"suggestedName", 3}},
      {{"suggestedName", "../board.json"}},
      {{"suggestedName", "a/b.json"}},
      {{"suggestedName", ".."}},
      {{"suggestedName", std::string(256, 'n')}},
      {{"filters", "json"}},
  };
  // The answer that Choose queues is never fetched, because parsing fails before the chooser runs.
  // The count therefore stays at the two openings from above.
  for (const auto& o : bad) {
    SCOPED_TRACE(o.dump());
    EXPECT_EQ(CodeOf(calls.Choose("/tmp/never", o)), "host/bad-request");
  }
  EXPECT_EQ(calls.person.Shown().size(), 2u) << "a chooser opened for bad options";
}

}  // namespace
}  // namespace orvanti::bridge
