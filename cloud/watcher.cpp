/*
 * Runs one thread that sleeps in poll on two descriptors, inotify for changes of the watched path
 * and an eventfd for the stop signal. Start opens both and launches Loop, which calls on_change_
 * after a change; the destructor writes to the eventfd, joins the thread and then closes the
 * descriptors.
 */
#include "cloud/watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace orvanti::cloud {

ChangeWatcher::~ChangeWatcher() {
  if (stop_fd_ >= 0) {
    uint64_t one = 1;
    ssize_t w = write(stop_fd_, &one, sizeof one);
    (void)w;
  }
  // The join comes before the closes because Loop still polls and reads these descriptors until it
  // returns.
  if (thread_.joinable()) thread_.join();
  if (inotify_fd_ >= 0) close(inotify_fd_);
  if (stop_fd_ >= 0) close(stop_fd_);
}

void ChangeWatcher::Start(int notify_fd, const std::filesystem::path& path, AddWatch add_watch,
                          std::function<void()> on_change) {
  if (!add_watch)
    add_watch = [](int fd, const std::filesystem::path& p) {
      return inotify_add_watch(fd, p.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    };
  const char* failed = nullptr;
  if (notify_fd < 0)
    failed = "opening";
  else if ((inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) < 0)
    failed = "starting inotify for";
  else if ((stop_fd_ = eventfd(0, EFD_CLOEXEC)) < 0)
    failed = "making a stop signal for";
  else if (add_watch(inotify_fd_, path) < 0)
    failed = "watching";
  if (failed) {
    // Only commits by other processes go unnoticed; this process's own
    // changes still reach its listeners.
    fprintf(stderr, "orvanti-cloud: %s %s failed (%s); changes made by other processes will not show\n", failed,
            path.c_str(), strerror(errno));
    if (inotify_fd_ >= 0) close(inotify_fd_);
    if (stop_fd_ >= 0) close(stop_fd_);
    // Back to -1, so the destructor neither signals nor closes them a second time.
    inotify_fd_ = stop_fd_ = -1;
    return;
  }
  // Set before the thread exists, since Loop reads it without a lock.
  on_change_ = std::move(on_change);
  thread_ = std::thread([this] { Loop(); });
}

void ChangeWatcher::Loop() {
  char buf[4096];
  while (true) {
    pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stop is tested first, so a change pending at shutdown is not reported.
    if (fds[1].revents) return;
    if (fds[0].revents & POLLIN) {
      // Drains the non-blocking descriptor until read fails, so several queued events give one
      // callback.
      while (read(inotify_fd_, buf, sizeof buf) > 0) {
      }
      on_change_();
    }
  }
}

}  // namespace orvanti::cloud
