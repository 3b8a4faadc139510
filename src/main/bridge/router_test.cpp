/*
 * Drives a real Router on its own threads and checks which reply each call gets, how often and in
 * what order. Replies collects the reply texts from whichever thread settles a call; MainQueue
 * plays the main loop and runs inline tasks only when a test pumps it. Both are declared before
 * the router in every test, so they outlive the threads that call into them. Results written by
 * handlers are read after the matching replies have arrived, after the router's destructor has
 * joined its threads, or under a lock.
 */
#include "bridge/router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvanti::bridge {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Collects reply texts from any thread; counts how often each id settled.
class Replies {
 public:
  // The callback keeps a plain pointer to this object, so the object must outlive every router it
  // was given to. The text is parsed on the settling thread, and each reply is stored in the order
  // it arrived.
  std::function<void(std::string)> Sink() {
    return [this](std::string text) {
      std::lock_guard<std::mutex> lock(mu_);
      all_.push_back(json::parse(text));
      cv_.notify_all();
    };
  }
  // Waits (bounded, so a lost reply fails instead of hanging) for n replies.
  std::vector<json> Wait(size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    // On a timeout this falls through and returns what has come in so far, so callers check the
    // size before they index into the result.
    cv_.wait_for(lock, 30s, [&] { return all_.size() >= n; });
    return all_;
  }
  std::vector<json> Now() {
    std::lock_guard<std::mutex> lock(mu_);
    return all_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<json> all_;
};

// A main thread of our own: post_main queues, Pump runs what is queued.
class MainQueue {
 public:
  Router::PostMain Post() {
    return [this](std::function<void()> task) {
      std::lock_guard<std::mutex> lock(mu_);
      if (closed_) return;  // dropped unrun, as the shell does after its loop
      tasks_.push_back(std::move(task));
      cv_.notify_all();
    };
  }
  // Runs queued tasks until `n` have run in total (bounded wait).
  void PumpUntil(size_t n) {
    // ran_ counts over the life of the queue, not per call: after PumpUntil(4), a PumpUntil(5)
    // would run one more task. It needs no lock as long as one thread does the pumping.
    while (ran_ < n) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mu_);
        if (!cv_.wait_for(lock, 30s, [&] { return !tasks_.empty(); })) return;
        task = std::move(tasks_.front());
        tasks_.erase(tasks_.begin());
      }
      // Run without the mutex, because a task may cause another one to be posted, and Post takes
      // the same mutex.
      task();
      ++ran_;
    }
  }
  void CloseAndDrop() {
    // Declared outside the locked block so that the tasks are destroyed after the mutex is
    // released. Destroying one can drop the last reference to a call and run its reply callback,
    // which should not happen under this lock.
    std::vector<std::function<void()>> dropped;
    {
      std::lock_guard<std::mutex> lock(mu_);
      closed_ = true;
      dropped.swap(tasks_);
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::function<void()>> tasks_;
  size_t ran_ = 0;
  bool closed_ = false;
};

// Answers with the method name, so a test can tell from the value which call was served.
json Echo(const Envelope& env) { return ValueReply(env.id, env.method); }

std::string Call(int id, const std::string& method, const json& args = json::object()) {
  return json{{"id", id}, {"method", method}, {"args", args}}.dump();
}

// Sends six calls that must fail, then a good one. A null id is expected where none can be
// reported, as for text that is not JSON; otherwise the refusal carries the id that was sent.
// "openpath" is among the cases because method names are matched by exact case.
TEST(Router, MalformedCallsGetAnErrorReplyAndTheRouterKeepsWorking) {
  MainQueue main;
  Replies replies;
  Router router(2, main.Post());
  router.AddWorkerMethod("openPath", Echo);
  struct Case {
    std::string text;
    json id;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"not json at all", nullptr, "host/bad-request"},
      {R"({"id":2,"method":"openPath","args":[]})", 2, "host/bad-request"},
      {R"({"id":3,"method":"rm -rf /"})", 3, "host/unknown-method"},
      {R"({"id":4,"method":"openpath"})", 4, "host/unknown-method"},
      {std::string(kMaxEnvelopeBytes + 1, ' '), nullptr, "host/bad-request"},
      // An upload over the cap, as the page sends it: refused with its id.
      {R"({"id":5,"method":"storage.upload","args":{"base64":")" + std::string(kMaxEnvelopeBytes, 'A') + R"("}})",
       5, "host/bad-request"},
  };
  for (const auto& c : cases) router.Dispatch(c.text, replies.Sink());
  router.Dispatch(Call(9, "openPath"), replies.Sink());
  auto got = replies.Wait(cases.size() + 1);
  ASSERT_EQ(got.size(), cases.size() + 1);
  // Calls are parsed in order and these all settle at parse time.
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i]["id"], cases[i].id);
    EXPECT_EQ(got[i]["ok"], false);
    EXPECT_EQ(got[i]["error"]["code"], cases[i].code);
  }
  // The good call comes last although it runs on a worker: the six errors are sent from the intake
  // thread, which parses this call only after them.
  EXPECT_EQ(got.back(), ValueReply(9, "openPath"));
}

TEST(Router, LooksUpExactNamesThenTheLongestPrefix) {
  MainQueue main;
  Replies replies;
  Router router(2, main.Post());
  router.AddWorkerPrefix("store.", [](const Envelope& e) { return ValueReply(e.id, "store:" + e.method); });
  router.AddWorkerPrefix("store.listen", [](const Envelope& e) { return ValueReply(e.id, "listen:" + e.method); });
  router.AddWorkerMethod("store.get", [](const Envelope& e) { return ValueReply(e.id, "exact"); });
  const std::map<std::string, json> expected = {
      {"store.set", "store:store.set"},
      {"store.listenDoc", "listen:store.listenDoc"},
      {"store.get", "exact"},
  };
  int id = 0;
  // A std::map iterates in key order, so the ids are 1 for store.get, 2 for store.listenDoc and 3
  // for store.set. The two calls that must fail below get 4 and 5.
  for (const auto& [method, value] : expected) router.Dispatch(Call(++id, method), replies.Sink());
  router.Dispatch(Call(++id, "store."), replies.Sink());  // the bare prefix names nothing
  router.Dispatch(Call(++id, "storage.upload"), replies.Sink());
  auto got = replies.Wait(expected.size() + 2);
  ASSERT_EQ(got.size(), expected.size() + 2);
  std::vector<std::string> order;
  // Rebuilds the id order from the same iteration, so that order[rid - 1] is the method sent with
  // that id. The replies themselves may arrive in any order, since these handlers run on two
  // workers.
  for (const auto& [method, value] : expected) order.push_back(method);
  for (const auto& reply : got) {
    const int rid = reply["id"].get<int>();
    if (rid <= static_cast<int>(order.size())) {
      EXPECT_EQ(reply["value"], expected.at(order[rid - 1])) << order[rid - 1];
    } else {
      EXPECT_EQ(reply["error"]["code"], "host/unknown-method") << rid;
    }
  }
}

// A handler may return finished text instead of JSON. Once parsed, that text must equal the
// envelope ValueReply builds for the same id and value.
TEST(Router, ReplyTextGoesOutAsItIs) {
  MainQueue main;
  Replies replies;
  Router router(1, main.Post());
  router.AddWorkerMethod("readFileBytes", [](const Envelope& e) -> Router::WorkerResult {
    return Router::ReplyText{Base64ValueReplyText(e.id, "AAEC")};
  });
  router.Dispatch(Call(3, "readFileBytes"), replies.Sink());
  auto got = replies.Wait(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], ValueReply(3, json{{"base64", "AAEC"}}));
}

TEST(Router, HandlersSeeWhichPageSentTheCall) {
  MainQueue main;
  Replies replies;
  Router router(1, main.Post());
  // The arrival lane keeps the replies in the order sent, so got[0] below is the call from page 7
  // and got[1] the one that left the page at its default of 0.
  router.AddWorkerPrefix("store.", [](const Envelope& e) { return ValueReply(e.id, e.page); },
                         Router::Order::kArrival);
  router.Dispatch(Call(1, "store.get"), replies.Sink(), 7);
  router.Dispatch(Call(2, "store.get"), replies.Sink());
  auto got = replies.Wait(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], ValueReply(1, 7));
  EXPECT_EQ(got[1], ValueReply(2, 0));
}

TEST(Router, ArrivalOrderHandlersRunOneAtATimeInOrder) {
  MainQueue main;
  Replies replies;
  std::mutex mu;
  std::vector<int> seen;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  // Four workers are there on purpose: handlers sent to the pool by mistake would have room to
  // overlap and overtake each other. Declared after the state its handler captures by reference,
  // so its threads are joined before that state goes.
  Router router(4, main.Post());
  router.AddWorkerPrefix(
      "store.",
      [&](const Envelope& e) {
        // fetch_add returns the count before the addition, so anything but 0 means another call is
        // still inside the handler.
        if (inside.fetch_add(1) != 0) overlapped = true;
        // The first call is slow; with a pool behind it the later ones would
        // overtake it.
        if (e.id == 1) std::this_thread::sleep_for(50ms);
        {
          std::lock_guard<std::mutex> lock(mu);
          seen.push_back(static_cast<int>(e.id));
        }
        inside.fetch_sub(1);
        return ValueReply(e.id, nullptr);
      },
      Router::Order::kArrival);
  constexpr int kCalls = 40;
  // Odd ids use store.set and even ones store.get, which shows that the order holds across
  // different methods on the lane and not just within one.
  for (int i = 1; i <= kCalls; ++i) router.Dispatch(Call(i, i % 2 ? "store.set" : "store.get"), replies.Sink());
  auto got = replies.Wait(kCalls);
  ASSERT_EQ(got.size(), static_cast<size_t>(kCalls));
  std::vector<int> want;
  for (int i = 1; i <= kCalls; ++i) want.push_back(i);
  // Read without the mutex: each handler adds its id before its reply is sent, and Wait has seen
  // all 40 replies.
  EXPECT_EQ(seen, want);
  EXPECT_FALSE(overlapped);
  // The reply is sent from the lane as part of the call's task, before the next call starts, so
  // replies keep the order too.
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(got[i]["id"], i + 1);
}

TEST(Router, AnyOrderCallsDoNotWaitForEachOther) {
  MainQueue main;
  Replies replies;
  std::mutex mu;
  std::condition_variable cv;
  bool fast_done = false;
  Router router(2, main.Post());
  // "slow" finishes only once "fast" has: on a single lane this would stall
  // until the bounded wait gives up and report that.
  router.AddWorkerMethod("readFileBytes", [&](const Envelope& e) {
    std::unique_lock<std::mutex> lock(mu);
    // The 10s limit is shorter than the 30s in Replies::Wait, so a stall shows up as the value
    // "stalled" and not as a missing reply.
    const bool ok = cv.wait_for(lock, 10s, [&] { return fast_done; });
    return ValueReply(e.id, ok ? "after fast" : "stalled");
  });
  router.AddWorkerMethod("openPath", [&](const Envelope& e) {
    {
      std::lock_guard<std::mutex> lock(mu);
      fast_done = true;
    }
    cv.notify_all();
    return ValueReply(e.id, "fast");
  });
  router.Dispatch(Call(1, "readFileBytes"), replies.Sink());
  router.Dispatch(Call(2, "openPath"), replies.Sink());
  auto got = replies.Wait(2);
  ASSERT_EQ(got.size(), 2u);
  // Sorted by id because either reply can come first: the slow handler may wake and answer before
  // the fast one has returned.
  std::map<int, json> by_id;
  for (const auto& r : got) by_id[r["id"].get<int>()] = r["value"];
  EXPECT_EQ(by_id[1], "after fast");
  EXPECT_EQ(by_id[2], "fast");
}

TEST(Router, EveryCallSettlesExactlyOnce) {
  MainQueue main;
  Replies replies;
  Router router(2, main.Post());
  // The return type is spelled out because a lambda that only throws would deduce void, which does
  // not convert to a WorkerHandler.
  router.AddWorkerMethod("throws", [](const Envelope&) -> json { throw std::runtime_error("boom"); });
  // An int is not a std::exception, so this one reaches the catch-all branch of the router.
  router.AddWorkerMethod("throwsOther", [](const Envelope&) -> json { throw 42; });
  router.AddInlineMethod("drops", [](const Envelope&, Settle) {});  // never settles
  router.AddInlineMethod("twice", [](const Envelope& e, Settle settle) {
    settle(ValueReply(e.id, 1));
    settle(ValueReply(e.id, 2));
  });
  Settle kept;
  router.AddInlineMethod("later", [&kept](const Envelope& e, Settle settle) {
    const int64_t id = e.id;
    // Keeps settle alive after the handler has returned. The json argument is ignored, so
    // kept(nullptr) below still answers "later".
    kept = [settle, id](json) { settle(ValueReply(id, "later")); };
  });
  router.AddInlineMethod("inlineThrows", [](const Envelope&, Settle) { throw std::runtime_error("x"); });

  router.Dispatch(Call(1, "throws"), replies.Sink());
  router.Dispatch(Call(2, "throwsOther"), replies.Sink());
  router.Dispatch(Call(3, "drops"), replies.Sink());
  router.Dispatch(Call(4, "twice"), replies.Sink());
  router.Dispatch(Call(5, "later"), replies.Sink());
  router.Dispatch(Call(6, "inlineThrows"), replies.Sink());
  // Handlers run on this thread while pumping, so kept can be read straight afterwards without a
  // lock.
  main.PumpUntil(4);  // the four inline handlers ran on "main"
  ASSERT_TRUE(kept);
  kept(nullptr);
  // Drops the last reference to a call that is already settled; its destructor must not send a
  // second reply.
  kept = nullptr;

  auto got = replies.Wait(6);
  std::this_thread::sleep_for(20ms);  // room for a wrong second reply to show up
  got = replies.Now();
  ASSERT_EQ(got.size(), 6u);
  std::map<int, json> by_id;
  for (const auto& r : got) {
    const int id = r["id"].get<int>();
    EXPECT_EQ(by_id.count(id), 0u) << "settled twice: " << id;
    by_id[id] = r;
  }
  EXPECT_EQ(by_id[1]["error"]["code"], "host/internal");
  EXPECT_EQ(by_id[2]["error"]["code"], "host/internal");
  EXPECT_EQ(by_id[3]["error"]["code"], "host/internal");
  // The first of the two settle calls wins, so the value is 1 and the 2 is ignored.
  EXPECT_EQ(by_id[4], ValueReply(4, 1));
  EXPECT_EQ(by_id[5], ValueReply(5, "later"));
  EXPECT_EQ(by_id[6]["error"]["code"], "host/internal");
}

TEST(Router, CallsStillSettleWhenTheLoopHasEndedOrTheRouterGoes) {
  MainQueue main;
  Replies replies;
  constexpr int kCalls = 30;
  {
    Router router(2, main.Post());
    router.AddWorkerMethod("store.get", Echo, Router::Order::kArrival);
    router.AddWorkerMethod("readFileBytes", Echo);
    router.AddInlineMethod("showOpenDialog", [](const Envelope& e, Settle settle) {
      settle(ValueReply(e.id, nullptr));
    });
    main.CloseAndDrop();  // the main loop is gone: inline handlers never run
    for (int i = 1; i <= kCalls; ++i) {
      // The remainder picks the kind: 3 gives store.get, 1 gives readFileBytes and 2 gives
      // showOpenDialog, so each gets 10 of the 30 calls.
      const char* method = i % 3 == 0 ? "store.get" : i % 3 == 1 ? "readFileBytes" : "showOpenDialog";
      router.Dispatch(Call(i, method), replies.Sink());
    }
  }  // destroyed with calls still queued
  // Now and not Wait: the router's destructor must have settled everything before it returned, so
  // no reply may still be on its way.
  auto got = replies.Now();
  ASSERT_EQ(got.size(), static_cast<size_t>(kCalls));
  int dropped = 0;
  for (const auto& r : got) {
    if (r["ok"] == false) {
      EXPECT_EQ(r["error"]["code"], "host/internal");
      ++dropped;
    }
  }
  EXPECT_EQ(dropped, kCalls / 3);  // exactly the inline ones
}

}  // namespace
}  // namespace orvanti::bridge

namespace orvanti::bridge {
namespace {

TEST(Router, AnInlineCallQueuedOnTheMainLoopRunsAfterTheRouterIsGone) {
  MainQueue main;
  Replies replies;
  {
    Router router(1, main.Post());
    router.AddInlineMethod("showOpenDialog", [](const Envelope& e, Settle settle) {
      settle(ValueReply(e.id, "chosen"));
    });
    router.Dispatch(Call(1, "showOpenDialog"), replies.Sink());
  }  // the intake has handed the call to the main loop; the table is gone
  // The handler runs for the first time here, from the copy held by the queued task. A pointer
  // into the router's table would dangle by now.
  main.PumpUntil(1);
  auto got = replies.Wait(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], ValueReply(1, "chosen"));
}

TEST(Router, PostInOrderRunsBetweenTheArrivalCallsSentBeforeAndAfterIt) {
  MainQueue main;
  Replies replies;
  std::vector<std::string> lane;  // touched only on the arrival lane
  {
    Router router(2, main.Post());
    router.AddWorkerPrefix("store.", [&lane](const Envelope& e) -> Router::WorkerResult {
      // Slows the calls so that a PostInOrder task on another thread, or one that skipped the
      // intake, would land too early in lane.
      std::this_thread::sleep_for(2ms);  // let a wrongly ordered task overtake
      lane.push_back(std::to_string(e.id));
      return ValueReply(e.id, nullptr);
    }, Router::Order::kArrival);
    for (int i = 1; i <= 3; ++i) router.Dispatch(Call(i, "store.set"), replies.Sink());
    router.PostInOrder([&lane] { lane.push_back("switch"); });
    for (int i = 4; i <= 6; ++i) router.Dispatch(Call(i, "store.get"), replies.Sink());
    // Posted right before the destructor, which drains the intake first and then the arrival lane,
    // so this task still runs and must be the final entry.
    router.PostInOrder([&lane] { lane.push_back("last"); });
  }  // the destructor runs every call and task still queued
  EXPECT_EQ(lane, (std::vector<std::string>{"1", "2", "3", "switch", "4", "5", "6", "last"}));
  EXPECT_EQ(replies.Now().size(), 6u);
}

// Queued calls (large file reads) run one at a time in arrival order; while
// one of them waits, calls of every other kind go on.
TEST(Router, QueuedCallsRunOneAtATimeAndHoldUpNothingElse) {
  MainQueue main;
  Replies replies;
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  std::vector<int> started;
  // Copies the list under the mutex, because the lane's thread may be adding to it while the test
  // looks.
  auto started_now = [&] {
    std::lock_guard<std::mutex> lock(mu);
    return started;
  };
  {
    Router router(1, main.Post());
    router.AddWorkerMethod("readFileBytes", [&](const Envelope& e) -> Router::WorkerResult {
      std::unique_lock<std::mutex> lock(mu);
      started.push_back(static_cast<int>(e.id));
      // Waiting releases mu, so started_now can look while the read is held. The time limit lets
      // the router's destructor finish even if an assertion leaves the block before open is set.
      cv.wait_for(lock, 30s, [&] { return open; });
      return Router::ReplyText{ToText(ValueReply(e.id, "bytes"))};
    }, Router::Order::kQueued);
    router.AddWorkerMethod("openPath", Echo);
    router.AddWorkerPrefix("store.", Echo, Router::Order::kArrival);
    for (int i = 1; i <= 3; ++i) router.Dispatch(Call(i, "readFileBytes"), replies.Sink());
    router.Dispatch(Call(4, "openPath"), replies.Sink());
    router.Dispatch(Call(5, "store.get"), replies.Sink());
    auto got = replies.Wait(2);  // the two other calls, while the first read waits
    ASSERT_EQ(got.size(), 2u);
    std::vector<int> ids = {got[0]["id"].get<int>(), got[1]["id"].get<int>()};
    // openPath runs on the worker pool and store.get on the arrival lane, so their two replies can
    // come in either order.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{4, 5}));
    std::this_thread::sleep_for(50ms);  // room for a wrongly started second read
    EXPECT_EQ(started_now(), std::vector<int>{1});
    {
      std::lock_guard<std::mutex> lock(mu);
      // open stays true, so reads 2 and 3 find the condition met and go through without waiting
      // once their turn comes.
      open = true;
    }
    cv.notify_all();
    ASSERT_EQ(replies.Wait(5).size(), 5u);
  }
  EXPECT_EQ(started_now(), (std::vector<int>{1, 2, 3}));
  std::vector<int> order;
  for (const auto& r : replies.Now()) order.push_back(r["id"].get<int>());
  // Skips the first two replies, which belong to calls 4 and 5; the three reads must follow in the
  // order they were sent.
  EXPECT_EQ(std::vector<int>(order.begin() + 2, order.end()), (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace orvanti::bridge
