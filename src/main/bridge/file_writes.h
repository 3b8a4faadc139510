// Replacing a file's whole content so that an interrupted or failed write
// never leaves half a file: the bytes go to a new file beside the target,
// which is flushed to the disk and then renamed over the target in one
// step. Until that rename the old file is untouched; after a failure the
// temporary file is removed.
//
// Threads: any; it blocks on the disk, so not the main thread.

#ifndef ORVANTI_MAIN_BRIDGE_FILE_WRITES_H_
#define ORVANTI_MAIN_BRIDGE_FILE_WRITES_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "bridge/host_calls.h"

namespace orvanti::bridge {

// The system calls a replace makes, each as its POSIX namesake (-1 and
// errno on failure). Tests put a failing one in their place.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const char* path, int flags, mode_t mode) const;
  virtual ssize_t Write(int fd, const void* data, size_t size) const;
  virtual int Fsync(int fd) const;
  virtual int Close(int fd) const;
  virtual int Rename(const char* from, const char* to) const;
};

// The real ones.
const FileOps& SystemFileOps();

// Makes `bytes` the whole content of the file at the absolute `path`. A new
// file gets the usual mode (0666 less the umask), an existing one keeps its
// mode; a link is followed, so the file it names is replaced and the link
// stays (a link that leads nowhere is refused). host/not-a-file when `path` is a folder or some
// other non-file; host/write-failed with the reason otherwise (the folder is missing or read-only,
// the disk is full, ...). On any failure the old file is as it was and no temporary file is left.
std::optional<HostError> ReplaceFile(const std::string& path, std::string_view bytes,
                                     const FileOps& ops = SystemFileOps());

}  // namespace orvanti::bridge

#endif  // ORVANTI_MAIN_BRIDGE_FILE_WRITES_H_
