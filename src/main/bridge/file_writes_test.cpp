/*
 * Runs ReplaceFile on real files in temporary folders and looks at what is left afterwards: the
 * content, the mode, the links and the names in the folder. FailingOps takes the place of the
 * system calls to break one chosen step, so the cleanup after each failure can be seen on the
 * disk. The other tests get their failures from the paths and permissions themselves. Cases that
 * must not disturb each other get a folder of their own.
 */
#include "bridge/file_writes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "bridge/test_files.h"

namespace orvanti::bridge {
namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::ReadFile;
using test_files::TempDir;
using test_files::WriteFile;

// The same seed gives the same bytes on each run, so a failure can be repeated. The values include
// NUL and bytes that are not text.
std::string RandomBytes(size_t n, unsigned seed) {
  std::string out(n, '\0');
  std::mt19937 rng(seed);
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

// Masks off the file type, leaving the permission bits together with set-user-id, set-group-id and
// sticky.
mode_t ModeOf(const fs::path& p) {
  struct stat st;
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ReplaceFile, TheFileHoldsExactlyTheNewBytesAndNothingIsLeftBeside) {
  TempDir dir;
  const std::string big = RandomBytes(5u << 20, 3);
  WriteFile(dir.path() / "old.bin", std::string(10u << 20, 'o'));  // longer than what replaces it
  ::chmod((dir.path() / "old.bin").c_str(), 0640);
  WriteFile(dir.path() / "real.json", "{}");
  // Writing through link.json must change real.json, which is why a case names the file to read
  // back separately from the path it writes.
  fs::create_symlink(dir.path() / "real.json", dir.path() / "link.json");
  struct Case {
    const char* name;
    std::string bytes;
    std::string file;  // where the bytes must end up
  };
  const Case cases[] = {
      {"new.bin", big, "new.bin"},
      {"old.bin", "short", "old.bin"},
      {"empty.txt", "", "empty.txt"},
      {"copia de seguridad ñ.json", "{\"ñ\":1}", "copia de seguridad ñ.json"},
      {"link.json", "{\"via\":\"link\"}", "real.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = ReplaceFile((dir.path() / c.name).string(), c.bytes);
    ASSERT_FALSE(e.has_value()) << e->message;
    // Compares inside EXPECT_TRUE so that a mismatch does not print megabytes of random bytes.
    EXPECT_TRUE(ReadFile(dir.path() / c.file) == c.bytes);
  }
  EXPECT_EQ(ModeOf(dir.path() / "old.bin"), 0640u) << "an existing file keeps its mode";
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.json")) << "the link itself stays";
  // The list is exact, so a leftover temporary file would show up as an extra name.
  EXPECT_EQ(Names(dir.path()),
            (std::set<std::string>{"new.bin", "old.bin", "empty.txt", "copia de seguridad ñ.json",
                                   "link.json", "real.json"}));
}

// System calls that fail where a test says; everything else is real, so a
// write that fails half-way really has half a file on the disk.
class FailingOps : public FileOps {
 public:
  enum class Step { kOpen, kWrite, kFsync, kClose, kRename };
  // `written_before` counts only for kWrite: that many bytes really reach the file before the
  // error. With the default 0 the first write fails.
  FailingOps(Step step, int err, size_t written_before = 0)
      : step_(step), err_(err), budget_(written_before) {}

  int Open(const char* path, int flags, mode_t mode) const override {
    return Fails(Step::kOpen) ? -1 : FileOps::Open(path, flags, mode);
  }
  ssize_t Write(int fd, const void* data, size_t size) const override {
    if (step_ != Step::kWrite) return FileOps::Write(fd, data, size);
    // Fails is true here, since step_ is kWrite; it is called for the errno it sets.
    if (budget_ == 0) return Fails(Step::kWrite) ? -1 : 0;
    // With a budget of 300000, a write of 600000 bytes stores 300000 and returns that. ReplaceFile
    // then asks for the rest, finds the budget at 0 and gets the error.
    const ssize_t n = FileOps::Write(fd, data, std::min(size, budget_));
    if (n > 0) budget_ -= static_cast<size_t>(n);
    return n;
  }
  int Fsync(int fd) const override { return Fails(Step::kFsync) ? -1 : FileOps::Fsync(fd); }
  int Close(int fd) const override {
    const int r = FileOps::Close(fd);  // the descriptor is gone either way, as with close(2)
    // The real close comes first, so no descriptor leaks and it cannot overwrite the errno that
    // Fails sets.
    return Fails(Step::kClose) ? -1 : r;
  }
  int Rename(const char* from, const char* to) const override {
    return Fails(Step::kRename) ? -1 : FileOps::Rename(from, to);
  }

 private:
  // Works like a failing system call: errno is set only when this is the chosen step, and the
  // caller then returns -1.
  bool Fails(Step step) const {
    if (step != step_) return false;
    errno = err_;
    return true;
  }
  Step step_;
  int err_;
  // The FileOps methods are const, yet the budget must shrink. It is not refilled, so an object
  // with a budget serves one replace only.
  mutable size_t budget_;
};

TEST(ReplaceFile, AFailureAtAnyStepLeavesTheOldFileAndNoTemporary) {
  using Step = FailingOps::Step;
  struct Case {
    const char* name;
    FailingOps ops;
    const char* reason;
  };
  // One case for each step, plus a second for writing. `reason` is the text strerror gives for the
  // errno, which shows that the first error survives the cleanup.
  const Case cases[] = {
      {"the temporary cannot be made", {Step::kOpen, EACCES}, "Permission denied"},
      {"the disk fills at once", {Step::kWrite, ENOSPC}, "No space left on device"},
      {"the disk fills half-way", {Step::kWrite, ENOSPC, 300000}, "No space left on device"},
      {"flushing fails", {Step::kFsync, EIO}, "Input/output error"},
      {"closing fails", {Step::kClose, EIO}, "Input/output error"},
      {"the rename fails", {Step::kRename, EXDEV}, "Invalid cross-device link"},
  };
  const std::string old_bytes = RandomBytes(100000, 5);
  // Longer than the 300000 bytes the half-way case lets through, so that case really stops inside
  // the content. The other seed and length keep old and new from being mistaken for each other.
  const std::string new_bytes = RandomBytes(600000, 6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir.path() / "backup.json";
    WriteFile(target, old_bytes);
    auto e = ReplaceFile(target.string(), new_bytes, c.ops);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, "host/write-failed");
    // The message must name the target, not the temporary file the failing call may have worked
    // on.
    EXPECT_NE(e->message.find(target.string()), std::string::npos) << e->message;
    EXPECT_NE(e->message.find(c.reason), std::string::npos) << e->message;
    EXPECT_TRUE(ReadFile(target) == old_bytes) << "the old file changed";
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"backup.json"})
        << "a temporary file was left";
  }
}

TEST(ReplaceFile, RefusesWhatCannotBeAFile) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  struct Case {
    const char* name;
    std::string path;
    const char* code;
  };
  // The paths are stopped at different points. A relative or empty path, or one with a NUL, fails
  // before the disk is looked at; a folder, a device and a dangling link fail in ResolveTarget.
  // The missing folder passes there as a new file and fails only when the temporary is created.
  const Case cases[] = {
      {"a folder", (dir.path() / "folder").string(), "host/not-a-file"},
      {"a device", "/dev/null", "host/not-a-file"},
      {"in a missing folder", (dir.path() / "missing" / "x.json").string(), "host/write-failed"},
      {"a dangling link", (dir.path() / "dangling").string(), "host/write-failed"},
      {"relative", "x.json", "host/bad-request"},
      {"empty", "", "host/bad-request"},
      {"a NUL", (dir.path() / "x").string() + std::string("\0y", 2), "host/bad-request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = ReplaceFile(c.path, "bytes");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, c.code) << e->message;
  }
  // Also shows that the dangling link is still there and that "nowhere" was not created through
  // it.
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"folder", "dangling"}));
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

// Replacing needs write permission on the folder, not just on the file: without it the temporary
// cannot be created, and the old content is never touched.
TEST(ReplaceFile, AReadOnlyFolderKeepsItsFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder anyway";
  TempDir dir;
  const fs::path target = dir.path() / "keep.txt";
  WriteFile(target, "old");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  // The folder's mode is put back right after this call, before an ASSERT can leave the test, so
  // that the folder can be emptied again.
  auto e = ReplaceFile(target.string(), "new");
  ::chmod(dir.path().c_str(), 0700);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, "host/write-failed");
  EXPECT_NE(e->message.find("Permission denied"), std::string::npos) << e->message;
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"keep.txt"});
}

}  // namespace
}  // namespace orvanti::bridge
