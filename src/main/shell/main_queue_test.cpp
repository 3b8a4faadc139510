#include "shell/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvanti::shell {
namespace {

// Counts the wakes; the test drains by hand, as the main loop would.
struct Fixture {
  int wakes = 0;
  MainQueue queue{[this] { ++wakes; }};
};

// Sets `*destroyed` when the task holding it goes, run or not.
struct Witness {
  explicit Witness(bool* d) : destroyed(d) {}
  ~Witness() { *destroyed = true; }
  bool* destroyed;
};

TEST(HostMainQueue, RunsTasksInOrderWithOneWakePerDrain) {
  Fixture f;
  std::string ran;
  EXPECT_TRUE(f.queue.Post([&] { ran += 'a'; }));
  EXPECT_TRUE(f.queue.Post([&] { ran += 'b'; }));
  EXPECT_EQ(f.wakes, 1);  // the second post rides on the first wake
  EXPECT_EQ(ran, "");     // nothing runs before the drain
  f.queue.Drain();
  EXPECT_EQ(ran, "ab");
  f.queue.Post([&] { ran += 'c'; });
  EXPECT_EQ(f.wakes, 2);  // the drain took the tasks: the next post wakes again
  f.queue.Drain();
  EXPECT_EQ(ran, "abc");
}

TEST(HostMainQueue, ATaskPostedByATaskWaitsForTheNextDrain) {
  Fixture f;
  std::string ran;
  f.queue.Post([&] {
    ran += 'a';
    f.queue.Post([&] { ran += 'b'; });
  });
  f.queue.Drain();
  EXPECT_EQ(ran, "a");
  EXPECT_EQ(f.wakes, 2);
  f.queue.Drain();
  EXPECT_EQ(ran, "ab");
}

TEST(HostMainQueue, CloseRunsWhatTasksPostThenRefuses) {
  Fixture f;
  std::string ran;
  f.queue.Post([&] {
    ran += 'a';
    f.queue.Post([&] {
      ran += 'b';
      f.queue.Post([&] { ran += 'c'; });
    });
  });
  f.queue.Close();
  EXPECT_EQ(ran, "abc");

  bool destroyed = false;
  auto witness = std::make_shared<Witness>(&destroyed);
  EXPECT_FALSE(f.queue.Post([&ran, w = std::move(witness)] { ran += 'x'; }));
  EXPECT_TRUE(destroyed);  // refused: destroyed unrun, at once
  f.queue.Drain();
  EXPECT_EQ(ran, "abc");
}

TEST(HostMainQueue, DestructionDropsQueuedTasksUnrun) {
  bool ran = false;
  bool destroyed = false;
  {
    MainQueue queue{nullptr};  // no wake: nothing drains
    auto witness = std::make_shared<Witness>(&destroyed);
    queue.Post([&ran, w = std::move(witness)] { ran = true; });
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(ran);
}

TEST(HostMainQueue, TasksFromManyThreadsEachRunOnce) {
  std::atomic<int> wakes{0};
  MainQueue queue{[&] { ++wakes; }};
  constexpr int kThreads = 4;
  constexpr int kEach = 1000;
  std::vector<int> count(kThreads * kEach, 0);  // written on this thread only
  std::vector<std::thread> threads;
  std::atomic<bool> done{false};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) queue.Post([&count, n = t * kEach + i] { ++count[n]; });
    });
  }
  std::thread closer([&] {
    for (auto& th : threads) th.join();
    done = true;
  });
  while (!done) queue.Drain();  // the main thread drains while the others post
  closer.join();
  queue.Close();
  for (int n = 0; n < kThreads * kEach; ++n) ASSERT_EQ(count[n], 1) << n;
  EXPECT_GE(wakes.load(), 1);
}

}  // namespace
}  // namespace orvanti::shell
