// The change watcher: notices commits of other processes on the same data
// directory. They rewrite cloud.notify after every commit (Database::Poke);
// a thread of the watcher waits on inotify for that and reports each wake-up
// through one callback (which takes the backend's lock and asks the live
// queries to catch up). Knows nothing of the database or of subscriptions.
//
// Where the file cannot be watched, Start writes one warning to stderr and
// the backend works on without noticing other processes' commits.
#ifndef ORVANTI_CLOUD_WATCHER_H_
#define ORVANTI_CLOUD_WATCHER_H_

#include <filesystem>
#include <functional>
#include <thread>

namespace orvanti::cloud {

// Non-copyable, non-movable. The destructor stops and joins the thread, so
// the callback never runs after it returns.
class ChangeWatcher {
 public:
  using AddWatch = std::function<int(int inotify_fd, const std::filesystem::path& path)>;

  ChangeWatcher() = default;
  ~ChangeWatcher();
  ChangeWatcher(const ChangeWatcher&) = delete;
  ChangeWatcher& operator=(const ChangeWatcher&) = delete;

  // Watches `path` (already open as `notify_fd`, -1 when opening it failed)
  // with `add_watch` (inotify_add_watch when empty) and calls `on_change`
  // on the watcher's thread after every change of it. Call once.
  void Start(int notify_fd, const std::filesystem::path& path, AddWatch add_watch, std::function<void()> on_change);

 private:
  void Loop();

  std::function<void()> on_change_;
  int inotify_fd_ = -1;
  int stop_fd_ = -1;
  std::thread thread_;
};

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_WATCHER_H_
