/*
 * Tasks leave the shared deque by a swap under the mutex and run after it is released, so a
 * running task can post again without deadlock.
 */
#include "shell/main_queue.h"

#include <utility>

namespace orvanti::shell {

MainQueue::MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

MainQueue::~MainQueue() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard<std::mutex> lock(mu_);
  accepting_ = false;
  dropped.swap(tasks_);
  // `dropped` goes after the lock is released (declared before it).
}

bool MainQueue::Post(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!accepting_) return false;  // `task` is destroyed unrun, outside our lock
    tasks_.push_back(std::move(task));
    if (!wake_pending_) {
      wake_pending_ = true;
      wake = true;
    }
  }
  if (wake && wake_) wake_();
  return true;
}

void MainQueue::Drain() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(mu_);
    tasks.swap(tasks_);
    // Cleared under the same lock as the swap: a later post sees false and wakes again, so no task
    // is stranded.
    wake_pending_ = false;
  }
  for (auto& task : tasks) task();
}

void MainQueue::Close() {
  for (;;) {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Finding the queue empty and refusing tasks share one lock, so no post is accepted in
      // between and left unrun.
      if (tasks_.empty()) {
        accepting_ = false;
        return;
      }
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }
}

}  // namespace orvanti::shell
