/*
 * Runs the packing step on small real directory trees and opens the results with Store. MakeTree
 * writes a tree and returns the keys and contents a correct blob must hold. The tests then cover
 * which files are packed, that equal input gives equal bytes and no rewrite, how failures are
 * reported, which keys are refused and how the compression level is chosen. Each test that touches
 * the disk works in its own TempDir.
 */
#include "ui_store/pack/pack.h"

#include <gtest/gtest.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "ui_store/store.h"
#include "ui_store/test_util.h"

namespace orvanti::ui_store::pack {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ui_store::testing::Bytes;
using ui_store::testing::ReadFile;
using ui_store::testing::TempDir;
using ui_store::testing::WriteFile;

// A tree shaped like the interface's build output, with the awkward cases:
// an empty file, names with spaces and non-ASCII letters, dot files, deep
// nesting, a symbolic link to a file and one to a folder.
std::map<std::string, std::string> MakeTree(const fs::path& root) {
  // Serves both as the list of files to write and as the expected content of the store.
  std::map<std::string, std::string> files = {
      {"/index.html", "<!doctype html>"},
      {"/img/logo.png", "\x89PNG\r\n\x1A\nlogo"},
      {"/img/.DS_Store", "\0\0\0\1Bud1"s},
      {"/static/js/2.chunk.js", std::string(200000, 'v')},
      {"/templates/0/images/backgrounds/1.jpg", "\xFF\xD8\xFF jpeg"},
      {"/empty.txt", ""},
      {"/with space/\xC3\xB1" "and\xC3\xBA.txt", "named"},
  };
  // The leading '/' has to go: appending an absolute path to root would replace root.
  for (const auto& [key, data] : files) WriteFile(root / key.substr(1), data);
  // The link to a file is expected as an entry of its own, with the bytes of its target.
  fs::create_symlink(root / "img/logo.png", root / "img/logo-link.png");
  files["/img/logo-link.png"] = files["/img/logo.png"];
  fs::create_directory_symlink(root / "img", root / "img-dir-link");  // not followed
  return files;
}

TEST(PackDirectory, EveryRegularFileUnderItsRelativePath) {
  TempDir dir;
  auto files = MakeTree(dir.path());
  std::string error;
  auto blob = PackDirectory(dir.path(), 3, &error);
  ASSERT_TRUE(blob) << error;
  Store store(Bytes(*blob));
  ASSERT_TRUE(store.valid()) << store.error();
  std::vector<std::string> expected;
  for (const auto& [key, data] : files) {
    expected.push_back(key);
    // Lookup decompresses, so this compares the original bytes after a full round trip.
    EXPECT_EQ(store.Lookup(key), data) << key;
  }
  // Comparing the whole list also shows that nothing extra was packed, such as files seen through
  // the directory link.
  EXPECT_EQ(store.Keys(), expected);  // std::map keeps byte order too
}

TEST(PackDirectory, SameInputSameBlobAndItIsNotRewritten) {
  TempDir dir;
  MakeTree(dir.path() / "ui");
  std::string error;
  // Four threads may finish the files in any order, while one thread takes them in sequence; the
  // blobs must still match.
  auto first = PackDirectory(dir.path() / "ui", 4, &error);
  auto second = PackDirectory(dir.path() / "ui", 1, &error);
  ASSERT_TRUE(first && second) << error;
  EXPECT_EQ(*first, *second);  // independent of thread count and order

  // The "out" directory does not exist yet, so the first write also has to create it.
  fs::path out = dir.path() / "out/ui_files.blob";
  bool written = false;
  ASSERT_TRUE(WriteIfChanged(out, *first, &written, &error)) << error;
  EXPECT_TRUE(written);
  EXPECT_EQ(ReadFile(out), *first);
  // Back-date the file: an unchanged blob must keep that time.
  auto old_time = fs::last_write_time(out) - std::chrono::hours(24);
  fs::last_write_time(out, old_time);
  ASSERT_TRUE(WriteIfChanged(out, *second, &written, &error)) << error;
  EXPECT_FALSE(written);
  EXPECT_EQ(fs::last_write_time(out), old_time);

  WriteFile(dir.path() / "ui/index.html", "<!doctype html><p>changed</p>");
  auto third = PackDirectory(dir.path() / "ui", 0, &error);
  ASSERT_TRUE(third) << error;
  ASSERT_TRUE(WriteIfChanged(out, *third, &written, &error)) << error;
  EXPECT_TRUE(written);
  EXPECT_NE(fs::last_write_time(out), old_time);
  // Store only views the bytes. The temporary string from ReadFile lives until the end of this
  // statement, which is long enough for Lookup to return its own copy.
  EXPECT_EQ(Store(Bytes(ReadFile(out))).Lookup("/index.html"), "<!doctype html><p>changed</p>");
  // The rename must have consumed the temporary file.
  EXPECT_FALSE(fs::exists(dir.path() / "out/ui_files.blob.tmp"));
}

TEST(PackDirectory, ErrorsAreReported) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(PackDirectory(dir.path() / "missing", 1, &error));
  EXPECT_NE(error.find("not a directory"), std::string::npos) << error;

  WriteFile(dir.path() / "ui/secret.txt", "x");
  fs::permissions(dir.path() / "ui/secret.txt", fs::perms::none);
  error.clear();
  // Root can read the file in spite of its permissions, so the check runs only where reading
  // really fails.
  if (ReadFile(dir.path() / "ui/secret.txt").empty()) {  // not root: unreadable
    EXPECT_FALSE(PackDirectory(dir.path() / "ui", 1, &error));
    EXPECT_NE(error.find("secret.txt"), std::string::npos) << error;
  }

  // Starts as true, so that false afterwards proves the function set it.
  bool written = true;
  error.clear();
  // The parent of this path is a regular file, so neither a directory nor a file can be made
  // there, whatever the user's rights.
  EXPECT_FALSE(WriteIfChanged(dir.path() / "ui/secret.txt/blob", "x", &written, &error));
  EXPECT_FALSE(written);
  EXPECT_FALSE(error.empty());
}

TEST(BuildBlob, RefusesBadKeys) {
  std::string error;
  EXPECT_FALSE(BuildBlob({{"/a", "f"}, {"/a", "g"}}, &error));
  EXPECT_NE(error.find("duplicate"), std::string::npos) << error;
  EXPECT_FALSE(BuildBlob({{"a", "f"}}, &error));
  EXPECT_FALSE(BuildBlob({{"", "f"}}, &error));
  // Given in reverse order to show the sorting. The frames are plain text, which is fine here
  // because neither BuildBlob nor Keys decodes them.
  auto ok = BuildBlob({{"/b", "frame b"}, {"/a", "frame a"}}, &error);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(Store(Bytes(*ok)).Keys(), (std::vector<std::string>{"/a", "/b"}));
}

TEST(LevelFor, LowForCompressedFormatsOnly) {
  EXPECT_EQ(LevelFor("\xFF\xD8\xFF\xE0"), 1);
  EXPECT_EQ(LevelFor("\x89PNG\r\n\x1A\n"), 1);
  EXPECT_EQ(LevelFor("wOF2...."), 1);
  // Compared with a bound instead of an exact level, so that the level for text can be tuned
  // without touching this test.
  EXPECT_GT(LevelFor("function(){}"), 3);
  // The s suffix keeps the zero bytes; as a plain C string the literal would end at the first one
  // and be empty.
  EXPECT_GT(LevelFor("\0\0\1\0"s), 3);  // icons are often plain bitmaps
}

}  // namespace
}  // namespace orvanti::ui_store::pack
