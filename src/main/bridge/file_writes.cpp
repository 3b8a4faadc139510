/*
 * Replaces a file by way of a temporary one in the same folder. ReplaceFile checks the path, lets
 * ResolveTarget follow links and read the old mode, then creates, fills, flushes, closes and
 * renames the temporary, in that order. The steps that a test may want to fail go through FileOps;
 * the rest call the system directly. Failures come back as a HostError, and once the temporary
 * exists they pass through one cleanup lambda.
 */
#include "bridge/file_writes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace orvanti::bridge {
namespace {

// `path` is the one the caller gave, also when the call that failed was on the temporary file or
// on a link's target.
HostError WriteFailed(const std::string& path, int err) {
  return HostError{"host/write-failed",
                   "Could not write " + path + ": " + std::strerror(err) + "."};
}

// A name beside `path` that no other file has yet: ".<name>.<random>.tmp".
std::string TemporaryName(const std::string& path) {
  // For "/a/b.json" this gives "/a/.b.json." plus eight characters and ".tmp". Staying in the
  // target's folder keeps both names on one file system, which rename needs. The - 1 leaves out
  // the literal's closing NUL.
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 rng{std::random_device{}()};
  const size_t slash = path.rfind('/');
  std::string out = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".";
  for (int i = 0; i < 8; ++i) out += kLetters[rng() % (sizeof kLetters - 1)];
  return out + ".tmp";
}

// The file a replace of `path` writes: the path itself, or where its links
// lead. Its mode too, when it exists.
struct Target {
  std::string path;
  std::optional<mode_t> mode;
};

HostResult<Target> ResolveTarget(const std::string& path) {
  Target target{path, std::nullopt};
  struct stat st;
  // lstat looks at the link itself, so a dangling link is told apart from a path where nothing
  // exists. ENOENT means a new file, with no mode to keep.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return target;
    return WriteFailed(path, errno);
  }
  if (S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
      // A dangling link: where it should lead is not ours to guess.
      return HostError{"host/write-failed",
                       "Could not write " + path + ": the link leads nowhere."};
    }
    target.path = resolved;
    // `st` still describes the link here; it is read again so that the type checks and the mode
    // are those of the file behind it.
    if (::stat(target.path.c_str(), &st) != 0) return WriteFailed(path, errno);
  }
  if (S_ISDIR(st.st_mode)) return HostError{"host/not-a-file", path + " is a folder, not a file."};
  if (!S_ISREG(st.st_mode)) return HostError{"host/not-a-file", path + " is not a regular file."};
  target.mode = st.st_mode & 07777;
  return target;
}

// Syncs the folder that holds `path`, so the rename itself is on the disk.
// The new content is in place whatever this answers.
void SyncFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  // For "/x" the slash is at 0 and the prefix would be empty, so the root is named outright.
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int FileOps::Open(const char* path, int flags, mode_t mode) const {
  return ::open(path, flags, mode);
}
ssize_t FileOps::Write(int fd, const void* data, size_t size) const {
  return ::write(fd, data, size);
}
int FileOps::Fsync(int fd) const { return ::fsync(fd); }
int FileOps::Close(int fd) const { return ::close(fd); }
int FileOps::Rename(const char* from, const char* to) const { return ::rename(from, to); }

const FileOps& SystemFileOps() {
  static const FileOps ops;
  return ops;
}

std::optional<HostError> ReplaceFile(const std::string& path, std::string_view bytes,
                                     const FileOps& ops) {
  if (path.empty() || path.front() != '/') {
    return HostError{"host/bad-request", "The path to write must be absolute."};
  }
  // c_str() would end at the NUL, and the system calls would then act on a different, shorter
  // path.
  if (path.find('\0') != std::string::npos) {
    return HostError{"host/bad-request", "The path contains a NUL character."};
  }
  auto resolved = ResolveTarget(path);
  if (auto* e = std::get_if<HostError>(&resolved)) return *e;
  const Target& target = std::get<Target>(resolved);

  std::string temp;
  int fd = -1;
  // Only a name that is already taken is worth another try; any other error ends the replace at
  // once.
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temp = TemporaryName(target.path);
    // O_EXCL makes the check for an existing name and the creation one step, so another file is
    // never opened by mistake.
    fd = ops.Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return WriteFailed(path, errno);
  }
  if (fd < 0) return WriteFailed(path, EEXIST);

  // From here on a failure closes and removes the temporary file.
  auto fail = [&](int err) -> std::optional<HostError> {
    // The caller's errno arrives as `err`, so this close and the unlink cannot change the reason
    // reported. `fd` is -1 once closed, which prevents a second close.
    if (fd >= 0) ops.Close(fd);
    ::unlink(temp.c_str());
    return WriteFailed(path, err);
  };
  // The umask cuts the mode given to open but not the one given to fchmod, so the old mode is
  // restored exactly.
  if (target.mode && ::fchmod(fd, *target.mode) != 0) return fail(errno);
  // A write may take only part of the data, so the loop goes on from `done`. Empty content skips
  // it and leaves an empty file.
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ops.Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // Without this, a write that takes nothing would repeat forever.
    if (n == 0) return fail(EIO);
    done += static_cast<size_t>(n);
  }
  // The data must be on the disk before the rename; otherwise a crash could leave the new name
  // with incomplete content.
  if (ops.Fsync(fd) != 0) return fail(errno);
  const int closed = ops.Close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (ops.Rename(temp.c_str(), target.path.c_str()) != 0) return fail(errno);
  // The replace has already happened, so a failure here is not reported.
  SyncFolder(target.path);
  return std::nullopt;
}

}  // namespace orvanti::bridge
