// The queue behind WindowShell::PostToMain, with no toolkit in it. Tasks are
// posted from any thread and run on the main thread in the order posted.
// The first post after a drain calls `wake` (on the posting thread, outside
// the lock) so that the toolkit schedules one Drain on its main loop; the
// posts after it ride on that wake until a drain takes them.
//
// Lifetimes: Drain runs what is queued when it starts; a task posted by a
// running task waits for the next wake. Close, once the loop has ended, runs
// what is queued and what those tasks post until the queue is empty, then
// refuses every later task. A refused task is destroyed unrun on the posting
// thread, outside the lock. The destructor refuses further tasks and
// destroys what is still queued unrun.
//
// Threads: Post from any thread; Drain, Close and the destructor on the main
// thread. Non-copyable.

#ifndef ORVANTI_MAIN_SHELL_MAIN_QUEUE_H_
#define ORVANTI_MAIN_SHELL_MAIN_QUEUE_H_

#include <deque>
#include <functional>
#include <mutex>

namespace orvanti::shell {

class MainQueue {
 public:
  explicit MainQueue(std::function<void()> wake);
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Queues `task`; false (and `task` destroyed unrun) after Close.
  bool Post(std::function<void()> task);
  // Runs the tasks queued now, in order.
  void Drain();
  // Runs everything queued, including what it posts, then refuses tasks.
  void Close();

 private:
  const std::function<void()> wake_;
  std::mutex mu_;
  std::deque<std::function<void()>> tasks_;
  bool wake_pending_ = false;  // a wake was sent and no drain has taken the tasks since
  bool accepting_ = true;
};

}  // namespace orvanti::shell

#endif  // ORVANTI_MAIN_SHELL_MAIN_QUEUE_H_
