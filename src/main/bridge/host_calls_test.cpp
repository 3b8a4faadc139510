/*
 * Exercises the host calls against real files, a private registry of default handlers and a
 * private session bus. HandlerRegistry points the environment at a temporary folder before any
 * test runs, and its recorder script writes down what the default handler was given, which
 * Received reads back. FileManagerBus plays the file manager on a thread of its own and keeps the
 * calls it gets. The recorder's file and the environment are shared by the whole process, so the
 * tests that expect an exact number of lines rely on nothing else having been opened before them.
 */
#include "bridge/host_calls.h"

#include "bridge/envelope.h"
#include "bridge/file_manager.h"
#include "bridge/test_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <mutex>
#include <string>
#include <thread>

#include <gio/gio.h>
#include <glib.h>

namespace orvanti::bridge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test_files::TempDir;
using test_files::WriteFile;

// The length from GLib is used to build the string, so decoded NUL bytes survive; reading `raw` as
// a C string would stop at the first one.
std::string Decode(const std::string& base64) {
  gsize len = 0;
  guchar* raw = g_base64_decode(base64.c_str(), &len);
  std::string out(reinterpret_cast<const char*>(raw), len);
  g_free(raw);
  return out;
}

// std::get throws when `r` holds a value, so this is for results already known to be errors. In
// the assertion messages it is evaluated just when the assertion has failed.
template <typename T>
const HostError& ErrorOf(const HostResult<T>& r) {
  return std::get<HostError>(r);
}

TEST(PathArgument, NeedsNonEmptyText) {
  struct Case {
    const char* name;
    json args;
    bool ok;
  };
  // The texts with a NUL are built with an explicit length, since a plain literal would end at it:
  // "/etc/passwd" is 11 bytes, the NUL 1 and ".png" 4, which makes 16.
  const Case cases[] = {
      {"absent", json::object(), false},
      {"null", {{"path", nullptr}}, false},
      {"empty", {{"path", ""}}, false},
      {"number", {{"path", 7}}, false},
      {"list", {{"path", json::array({"/tmp"})}}, false},
      {"a NUL inside", {{"path", std::string("/etc/passwd\0.png", 16)}}, false},
      {"a NUL at the end", {{"path", std::string("/tmp\0", 5)}}, false},
      {"text", {{"path", "/tmp/a b"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = PathArgument(c.args);
    if (c.ok) {
      ASSERT_TRUE(std::holds_alternative<std::string>(r));
      EXPECT_EQ(std::get<std::string>(r), c.args["path"].get<std::string>());
    } else {
      ASSERT_TRUE(std::holds_alternative<HostError>(r));
      EXPECT_EQ(ErrorOf(r).code, "host/bad-request");
      EXPECT_FALSE(ErrorOf(r).message.empty());
    }
  }
}

TEST(Base64Encode, MatchesTheStandardVectors) {
  // The lengths cover the three remainders by 3, and so two, one or no padding signs. The last
  // case reaches the end of the alphabet: bytes 00 ff fe split into the 6-bit values 0, 15, 63 and
  // 62, which are "A", "P", "/" and "+".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out) << out;
}

TEST(ReadFileBase64, AnswersTheWholeContent) {
  TempDir dir;
  // Holds all 256 byte values, NUL and the ones above 0x7F included, to show that the content is
  // not treated as text.
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  // 20 MB of random bytes: no size in this range is special-cased.
  std::string big(20u << 20, '\0');
  // The fixed seed gives the same bytes on each run, so a failure can be repeated. The 20 MiB are
  // read as six full blocks of 3 MiB and one of 2 MiB.
  std::mt19937 rng(7);
  for (auto& c : big) c = static_cast<char>(rng());
  const std::pair<const char*, std::string> files[] = {
      {"empty.bin", ""},
      {"bytes.bin", every_byte},
      {"name with spaces and ñ.txt", "hello\n"},
      {"big.bin", big},
  };
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    WriteFile(dir.path() / name, content);
    auto r = ReadFileBase64((dir.path() / name).string());
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << ErrorOf(r).message;
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of content.
    EXPECT_TRUE(Decode(std::get<std::string>(r)) == content);
  }
}

// The reply text made while the file is read is the one made from its whole
// content, whatever the file's length against the read block (3 MiB).
TEST(ReadFileBytesReplyText, IsTheReplyOfTheWholeContent) {
  TempDir dir;
  // Repeats kReadBlock, which is private to host_calls.cpp. If that value changes, this one has to
  // follow, or the sizes below no longer sit on the block's edges.
  constexpr size_t kBlock = size_t{3} << 20;
  std::mt19937 rng(11);
  // Size 0 sends no block at all. kBlock - 1 ends within the first pass, kBlock fills the buffer
  // and needs a second pass that reads nothing, kBlock + 1 leaves a last piece of one byte and 2 *
  // kBlock + 2 a third piece of two, so both kinds of padding follow full blocks.
  for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{4}, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 2}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (auto& c : content) c = static_cast<char>(rng());
    const fs::path p = dir.path() / ("f" + std::to_string(size));
    WriteFile(p, content);
    auto r = ReadFileBytesReplyText(42, p.string());
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << ErrorOf(r).message;
    EXPECT_TRUE(std::get<std::string>(r) == BytesValueReplyText(42, content));
  }
}

TEST(ReadFileBase64, FailsClearlyOnWhatIsNotAReadableFile) {
  TempDir dir;
  WriteFile(dir.path() / "file.txt", "x");
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);  // opening it must not hang
  struct Case {
    const char* name;
    std::string path;
    const char* code;
  };
  // The child of "file.txt" fails with ENOTDIR where the missing file fails with ENOENT, and both
  // must give the same code. The folder, the fifo and the device do open, and are refused by their
  // type afterwards.
  const Case cases[] = {
      {"no path", "", "host/bad-request"},
      {"missing", (dir.path() / "missing.txt").string(), "host/not-found"},
      {"under a file", (dir.path() / "file.txt" / "child").string(), "host/not-found"},
      {"a folder", (dir.path() / "folder").string(), "host/not-a-file"},
      {"a fifo", (dir.path() / "fifo").string(), "host/not-a-file"},
      {"a device", "/dev/null", "host/not-a-file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadFileBase64(c.path);
    ASSERT_TRUE(std::holds_alternative<HostError>(r));
    EXPECT_EQ(ErrorOf(r).code, c.code);
    // An empty path has nothing to name, so its message is not searched.
    if (!c.path.empty()) {
      EXPECT_NE(ErrorOf(r).message.find(c.path), std::string::npos);
    }
    // Both ways of reading must agree on the code, whether the reply is built from the bytes or
    // while reading.
    auto text = ReadFileBytesReplyText(1, c.path);
    ASSERT_TRUE(std::holds_alternative<HostError>(text));
    EXPECT_EQ(ErrorOf(text).code, c.code);
  }
}

// The text after a NUL would be cut off at open(2) or by the handler: a name
// that looks like "<file>\0.png" must not reach <file>.
TEST(HostPaths, ANulIsRefusedBeforeTheFileSystemOrAHandlerSeesIt) {
  TempDir dir;
  const fs::path secret = dir.path() / "secret";
  // The file before the NUL really exists and can be read, so a path cut short would succeed and
  // show up as a value, not as some other error.
  WriteFile(secret, "private");
  // The length 5 counts the NUL and ".png"; without it the added string would be empty and `cut`
  // would name the file itself.
  const std::string cut = secret.string() + std::string("\0.png", 5);
  auto r = ReadFileBytes(cut);
  ASSERT_TRUE(std::holds_alternative<HostError>(r)) << "read the file before the NUL";
  EXPECT_EQ(ErrorOf(r).code, "host/bad-request");
  EXPECT_NE(ErrorOf(r).message.find("NUL"), std::string::npos) << ErrorOf(r).message;

  auto e = OpenPath(cut);
  ASSERT_TRUE(e.has_value()) << "handed the cut path to a handler";
  EXPECT_EQ(e->code, "host/bad-request");
  EXPECT_NE(e->message.find("NUL"), std::string::npos) << e->message;
  // The same check has to come before the scheme test, as this text would otherwise pass as a URI.
  // The address is 20 bytes, and the NUL and "x" make 22.
  e = OpenPath(std::string("https://example.com/\0x", 22));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, "host/bad-request");
}

TEST(ReadFileBase64, UnreadableFileIsAReadError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a mode-0000 file anyway";
  TempDir dir;
  const fs::path p = dir.path() / "secret.txt";
  WriteFile(p, "x");
  ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
  // Reading once with mode 0600 shows that the file is fine, so the failure after the next chmod
  // can come from the mode alone.
  ASSERT_TRUE(std::holds_alternative<std::string>(ReadFileBase64(p.string())));
  ASSERT_EQ(::chmod(p.c_str(), 0000), 0);
  auto r = ReadFileBase64(p.string());
  ASSERT_TRUE(std::holds_alternative<HostError>(r));
  EXPECT_EQ(ErrorOf(r).code, "host/read-failed");
  // This is strerror's text for EACCES in the C locale, so the check depends on the test running
  // without a translated one.
  EXPECT_NE(ErrorOf(r).message.find("Permission denied"), std::string::npos);
}

TEST(ParseOpenDialogOptions, UnionOfExtensionsOrFolders) {
  struct Case {
    const char* name;
    json args;
    std::vector<std::string> extensions;
    bool directory;
  };
  // In the union case ".JPG" loses its dot and is kept as "JPG"; "jpg" and "PNG" then match
  // entries already seen and are dropped, leaving png, JPG, gif. In the star case "png" is
  // collected first and removed again by the "*".
  const Case cases[] = {
      {"no options", json::object(), {}, false},
      {"null options", {{"options", nullptr}}, {}, false},
      {"folders", {{"options", {{"directory", true}}}}, {}, true},
      {"union in first-seen order, dots and case duplicates dropped",
       {{"options",
         {{"filters", json::array({{{"name", "Images"}, {"extensions", {"png", ".JPG"}}},
                                   {{"name", "More"}, {"extensions", {"jpg", "gif", "PNG"}}}})}}}},
       {"png", "JPG", "gif"},
       false},
      {"a star admits everything",
       {{"options", {{"filters", json::array({{{"name", "A"}, {"extensions", {"png", "*"}}}})}}}},
       {},
       false},
      {"a filter without a name",
       {{"options", {{"filters", json::array({{{"extensions", {"pdf"}}}})}}}},
       {"pdf"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ParseOpenDialogOptions(c.args);
    ASSERT_TRUE(std::holds_alternative<OpenDialogOptions>(r)) << ErrorOf(r).message;
    EXPECT_EQ(std::get<OpenDialogOptions>(r).extensions, c.extensions);
    EXPECT_EQ(std::get<OpenDialogOptions>(r).directory, c.directory);
  }
}

TEST(ParseOpenDialogOptions, RejectsWrongTypes) {
  // Walks down the structure with one wrong type at a time: the options, the directory flag, the
  // filter list, a filter, its name, its missing extensions and an extension. An earlier check
  // passing in each case is what lets the later one be reached.
  const json cases[] = {
      {{"options", "all"}},
      {{"options", {{"directory", "yes"}}}},
      {{"options", {{"filters", "png"}}}},
      {{"options", {{"filters", json::array({"png"})}}}},
      {{"options", {{"filters", json::array({{{"name", 1}, {"extensions", {"png"}}}})}}}},
      {{"options", {{"filters", json::array({{{"name", "A"}}})}}}},
      {{"options", {{"filters", json::array({{{"name", "A"}, {"extensions", {1}}}})}}}},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.dump());
    auto r = ParseOpenDialogOptions(args);
    ASSERT_TRUE(std::holds_alternative<HostError>(r));
    EXPECT_EQ(ErrorOf(r).code, "host/bad-request");
  }
}

TEST(CaseInsensitivePattern, MatchesAnyLetterCaseAndEscapesGlobs) {
  EXPECT_EQ(CaseInsensitivePattern("PnG"), "*.[pP][nN][gG]");
  // The dot inside the extension is copied as it is, and so is the digit in "mp3" below; letters
  // alone turn into pairs.
  EXPECT_EQ(CaseInsensitivePattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(CaseInsensitivePattern("a*?"), "*.[aA][*][?]");
  EXPECT_EQ(CaseInsensitivePattern("mp3"), "*.[mM][pP]3");
}

// The path rule every path-taking call shares. HOME is the registry's own
// (HandlerRegistry below sets it before any test runs).
TEST(OpenTarget, UrisUnchangedAbsoluteAndHomePathsBecomeFileUrisRelativeOnesAreRefused) {
  // Taken from GLib, as LocalPath does, so that both sides agree on the folder.
  const std::string home = g_get_home_dir();
  struct Case {
    const char* text;
    std::string target;  // empty: refused with host/bad-request
  };
  const Case cases[] = {
      {"https://example.com/a?b=c&d=$(id)", "https://example.com/a?b=c&d=$(id)"},
      {"http://www.example.org/a", "http://www.example.org/a"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"file:///tmp/x", "file:///tmp/x"},
      {"/tmp/my folder", "file:///tmp/my%20folder"},
      {"/tmp/a;b|c`d`", "file:///tmp/a%3Bb%7Cc%60d%60"},
      {"/tmp/ñ", "file:///tmp/%C3%B1"},
      {"/", "file:///"},
      {"~", "file://" + home},
      {"~/", "file://" + home},
      {"~/x", "file://" + home + "/x"},
      {"~/Documents/a b.txt", "file://" + home + "/Documents/a%20b.txt"},
      {"x/y", ""},
      {"docs", ""},
      {"some-file.txt", ""},
      {"./x", ""},
      {"../x", ""},
      {"~x", ""},
      {"~other/x", ""},
      {"www.example.org/a", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = OpenTarget(c.text);
    if (!c.target.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(r)) << ErrorOf(r).message;
      EXPECT_EQ(std::get<std::string>(r), c.target);
    } else {
      ASSERT_TRUE(std::holds_alternative<HostError>(r)) << std::get<std::string>(r);
      EXPECT_EQ(ErrorOf(r).code, "host/bad-request");
      // Empty text is refused with a message of its own, "No path was given.", so the word is
      // looked for in the other cases.
      if (*c.text != '\0') {
        EXPECT_NE(ErrorOf(r).message.find("relative"), std::string::npos) << ErrorOf(r).message;
      }
    }
  }
}

TEST(LocalPath, ExpandsTheHomeFolderAndKeepsAbsolutePaths) {
  const std::string home = g_get_home_dir();
  // "~/~" shows that the first tilde alone is expanded; the second is an ordinary file name.
  const std::pair<const char*, std::string> cases[] = {
      {"/abs/a b", "/abs/a b"},
      {"~", home},
      {"~/", home},
      {"~/x/y", home + "/x/y"},
      {"~/~", home + "/~"},
  };
  for (const auto& [in, out] : cases) {
    auto r = LocalPath(in);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << in << ": " << ErrorOf(r).message;
    EXPECT_EQ(std::get<std::string>(r), out) << in;
  }
  for (const char* relative : {"x/y", "docs", "~user", ""}) {
    auto r = LocalPath(relative);
    ASSERT_TRUE(std::holds_alternative<HostError>(r)) << relative;
    EXPECT_EQ(ErrorOf(r).code, "host/bad-request") << relative;
  }
}

// Runs a test body with the working directory in `dir`, then goes back.
class InFolder {
 public:
  // The old folder is saved before the change, as members are initialised before the body runs.
  // The working directory belongs to the whole process, so this must not overlap with other
  // threads that use relative paths. Declare it after the TempDir it enters: it is then destroyed
  // first and leaves the folder before the TempDir goes.
  explicit InFolder(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

TEST(CheckPaths, AnswersEachPathInOrder) {
  TempDir dir;
  const fs::path home = g_get_home_dir();
  fs::create_directories(home);
  WriteFile(dir.path() / "file.txt", "x");
  fs::create_directory(dir.path() / "folder");
  // "gone" is never created. stat follows the link and fails, so the link counts as missing
  // although its own entry is there.
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  fs::create_symlink(dir.path() / "file.txt", dir.path() / "link");
  WriteFile(home / "in home.txt", "x");
  fs::create_directories(dir.path() / "x");
  WriteFile(dir.path() / "x" / "y", "x");
  InFolder cwd(dir.path());  // "x/y" exists relative to here, and still counts as missing

  // "x/y" and "file.txt" exist in the working directory but are relative, so they must come out
  // false. Bad paths do not fail the call: the empty text, the one with a NUL and the web address
  // each take their place in the answer as false.
  const std::pair<std::string, bool> cases[] = {
      {(dir.path() / "file.txt").string(), true},
      {(dir.path() / "folder").string(), true},
      {(dir.path() / "missing").string(), false},
      {(dir.path() / "file.txt" / "under a file").string(), false},
      {(dir.path() / "dangling").string(), false},
      {(dir.path() / "link").string(), true},
      {"~/in home.txt", true},
      {"~/not in home.txt", false},
      {"~", true},
      {"x/y", false},
      {"file.txt", false},
      {"", false},
      {std::string("/tmp\0", 5), false},
      {"https://example.com/", false},
  };
  json paths = json::array();
  for (const auto& c : cases) paths.push_back(c.first);
  auto r = CheckPaths({{"paths", paths}});
  ASSERT_TRUE(std::holds_alternative<std::vector<bool>>(r)) << ErrorOf(r).message;
  const auto& exists = std::get<std::vector<bool>>(r);
  // Checked with ASSERT, because the loop below indexes both lists by the same position.
  ASSERT_EQ(exists.size(), std::size(cases));
  for (size_t i = 0; i < exists.size(); ++i) EXPECT_EQ(exists[i], cases[i].second) << cases[i].first;

  // An empty list is a valid question with an empty answer, unlike a missing one.
  auto none = CheckPaths({{"paths", json::array()}});
  ASSERT_TRUE(std::holds_alternative<std::vector<bool>>(none));
  EXPECT_TRUE(std::get<std::vector<bool>>(none).empty());
}

TEST(CheckPaths, RefusesWhatIsNotAListOfAtMostTenThousandPaths) {
  json full = json::array();
  // None of these has to exist: the test is about the list's length, and the answer must still
  // have one entry for each path.
  for (size_t i = 0; i < kMaxCheckPaths; ++i) full.push_back("/nonexistent/" + std::to_string(i));
  auto ok = CheckPaths({{"paths", full}});
  ASSERT_TRUE(std::holds_alternative<std::vector<bool>>(ok)) << ErrorOf(ok).message;
  EXPECT_EQ(std::get<std::vector<bool>>(ok).size(), kMaxCheckPaths);

  // One entry more than the list just accepted, so the two calls pin the limit from both sides.
  json over = full;
  over.push_back("/one/more");
  const std::pair<const char*, json> cases[] = {
      {"no paths", json::object()},
      {"null", {{"paths", nullptr}}},
      {"one text", {{"paths", "/tmp"}}},
      {"a number among them", {{"paths", json::array({"/tmp", 3})}}},
      {"null among them", {{"paths", json::array({nullptr})}}},
      {"one over the cap", {{"paths", over}}},
  };
  for (const auto& [name, args] : cases) {
    SCOPED_TRACE(name);
    auto r = CheckPaths(args);
    ASSERT_TRUE(std::holds_alternative<HostError>(r));
    EXPECT_EQ(ErrorOf(r).code, "host/bad-request");
    EXPECT_FALSE(ErrorOf(r).message.empty());
  }
}

// A handler registry of our own: GIO reads XDG_DATA_HOME/XDG_CONFIG_HOME
// once, so they are set before any test runs. The recorder appends each
// argument it is started with to a file, so the test sees exactly what the
// default-handler facility was given.
class HandlerRegistry : public ::testing::Environment {
 public:
  static fs::path root;
  // Builds the handler's files first and then points the XDG variables at them. The two system
  // search paths lead to a folder that is not created, so applications installed on the machine
  // cannot take a target and the recorder is the one handler there is.
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template has to be a writable string and not a
    // literal.
    std::string tmpl = (fs::temp_directory_path() / "orvanti-open.XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    const fs::path apps = root / "data" / "applications";
    fs::create_directories(apps);
    fs::create_directories(root / "config");
    const fs::path recorder = root / "recorder.sh";
    // "$1" is quoted, so one argument gives one line even with spaces in it, and ">>" adds to what
    // earlier launches wrote.
    WriteFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (root / "received").string() + "'\n");
    fs::permissions(recorder, fs::perms::owner_all);
    // %u asks for a single target per launch. The types listed are the ones the tests open: a
    // folder, a text file and an https address. Anything else has no handler, which the failure
    // test relies on.
    WriteFile(apps / "orvanti-recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                  " %u\nMimeType=inode/directory;text/plain;x-scheme-handler/https;\n");
    const std::string defaults =
        "[Default Applications]\ninode/directory=orvanti-recorder.desktop\n"
        "text/plain=orvanti-recorder.desktop\nx-scheme-handler/https=orvanti-recorder.desktop\n";
    WriteFile(root / "config" / "mimeapps.list", defaults);
    WriteFile(apps / "mimeapps.list", defaults);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "", 1);
    // Home paths also lead into the temporary folder, so tests that write to the home folder leave
    // the user's real one alone.
    fs::create_directories(root / "home");
    ::setenv("HOME", (root / "home").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form does not throw for file system errors, so leftovers that cannot be
    // removed do not fail the run.
    fs::remove_all(root, ec);
  }
};
fs::path HandlerRegistry::root;
// Registered while static objects are initialised, thus before RUN_ALL_TESTS. GoogleTest takes
// ownership and deletes the environment, so it must not be deleted here; the variable exists just
// to make the call happen.
const auto* const kRegistry = ::testing::AddGlobalTestEnvironment(new HandlerRegistry);

// Lines the recorder received, waiting (bounded) until there are `n`.
std::vector<std::string> Received(size_t n) {
  std::vector<std::string> lines;
  // A launched handler writes its line in its own time, so the file is read up to 200 times, 50 ms
  // apart, about 10 seconds in all. After that the lines found so far are returned, and the
  // caller's check on the count reports the shortage.
  for (int i = 0; i < 200; ++i) {
    // The file is read from its start on each try, so lines from the last try would be counted
    // twice.
    lines.clear();
    std::ifstream in(HandlerRegistry::root / "received");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // More lines than asked for are returned as well, so a launch that should not have happened
    // makes an exact count fail. With `n` 0 the file is read once, without waiting.
    if (lines.size() >= n) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return lines;
}

TEST(OpenPath, HandsTheTargetToTheDefaultHandlerWithoutAShell) {
  TempDir dir;
  // Pasted into a shell command unquoted, this name would run "touch pwned", which the checks at
  // the end look for.
  const fs::path folder = dir.path() / "a folder; touch pwned";
  fs::create_directory(folder);
  const fs::path note = dir.path() / "note.txt";
  WriteFile(note, "plain text\n");
  const std::string url = "https://example.com/search?q=a&x=$(touch%20pwned)";

  ASSERT_FALSE(OpenPath(folder.string()).has_value());
  ASSERT_FALSE(OpenPath(note.string()).has_value());
  ASSERT_FALSE(OpenPath(url).has_value());
  const auto lines = Received(3);
  ASSERT_EQ(lines.size(), 3u);
  // GIO gives a handler that takes %u a local file as its path: the path as
  // it was, one argument, shell characters and all.
  EXPECT_EQ(lines[0], folder.string());
  EXPECT_EQ(lines[1], note.string());
  EXPECT_EQ(lines[2], url);
  // "pwned" is a relative name, so it would appear in the working directory of whatever ran the
  // command; both likely places are checked.
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST(OpenPath, RelativePathsAreRefusedAndHomePathsOpenInTheHomeFolder) {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "Shared Docs");
  TempDir dir;
  fs::create_directory(dir.path() / "docs");
  InFolder cwd(dir.path());  // "docs" would be a real folder relative to here
  for (const char* relative : {"docs", "x/y", "./docs"}) {
    auto e = OpenPath(relative);
    ASSERT_TRUE(e.has_value()) << relative;
    EXPECT_EQ(e->code, "host/bad-request") << relative;
    // The message has to quote the text as given, so that a user can tell which path was refused.
    EXPECT_NE(e->message.find(relative), std::string::npos) << e->message;
  }
  // The one target here that may be opened. Its line is the only one expected, so a second would
  // mean that a refused path got through.
  ASSERT_FALSE(OpenPath("~/Shared Docs").has_value());
  const auto lines = Received(1);
  ASSERT_EQ(lines.size(), 1u) << "a relative path reached the handler";
  EXPECT_EQ(lines[0], (home / "Shared Docs").string());
}

TEST(OpenPath, TargetsNoHandlerTakesFailClearly) {
  // The first has a scheme that no handler is registered for; the second is a local path to
  // nothing. OpenPath does not look at the file system itself, so a missing file shows up as a
  // failed launch and not as host/not-found.
  const std::string cases[] = {
      "orvanti-no-such-scheme:whatever",
      "/nonexistent/orvanti/file.zzqq",
  };
  for (const auto& target : cases) {
    SCOPED_TRACE(target);
    auto e = OpenPath(target);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, "host/open-failed");
    // The message names the text given to OpenPath, not the file URI derived from it.
    EXPECT_NE(e->message.find(target), std::string::npos) << e->message;
  }
  auto e = OpenPath("");
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, "host/bad-request");
}

// A private session bus (GTestDBus starts a dbus-daemon of its own and
// points DBUS_SESSION_BUS_ADDRESS at it), and on it, when `owned`, a file
// manager that records each ShowItems call and answers it, or fails it.
class FileManagerBus {
 public:
  // kNone leaves the name on the bus without an owner, while kFails owns it and answers with an
  // error: two different ways for the same request to go wrong.
  enum class Service { kNone, kAnswers, kFails };

  // The bus is up before the thread starts, because Serve asks it for its address. The constructor
  // then waits until Serve has either taken the name or failed to, so a test can call at once;
  // Owned() tells which of the two it was.
  explicit FileManagerBus(Service service) : service_(service), bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) {
    g_test_dbus_up(bus_);
    if (service_ == Service::kNone) return;
    thread_ = std::thread([this] { Serve(); });
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate covers a notification sent before the wait began. After 20 seconds the wait
    // gives up and Owned() answers false.
    cv_.wait_for(lock, std::chrono::seconds(20), [this] { return ready_; });
  }
  ~FileManagerBus() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        // Serve sets and clears loop_ under the same lock and releases the loop after clearing it,
        // so a pointer found here is still valid.
        if (loop_ != nullptr) g_main_loop_quit(loop_);
        stop_ = true;
      }
      // The lock is released before joining: Serve takes it once more after its loop ends, and
      // holding it here would block both threads.
      thread_.join();
    }
    // Comes after the join, since Serve uses the bus until it has closed its connection.
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  bool Owned() {
    std::lock_guard<std::mutex> lock(mu_);
    return owned_;
  }
  // Each ShowItems call: its uris, then its startup id.
  std::vector<std::vector<std::string>> Calls() {
    // Returns a copy made under the lock, as the serving thread may be adding a call.
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }

 private:
  // The argument types, a list of strings and a string, have to match the "(as&s)" that OnCall
  // unpacks.
  static constexpr char kXml[] =
      "<node><interface name='org.freedesktop.FileManager1'>"
      "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
      "<arg type='s' name='startup_id' direction='in'/></method>"
      "</interface></node>";

  // Runs on the serving thread, with the FileManagerBus passed as `data` at registration. It reads
  // the arguments, records the call and then answers it according to service_.
  static void OnCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FileManagerBus*>(data);
    std::vector<std::string> call;
    if (std::string(method) == "ShowItems") {
      GVariantIter* uris = nullptr;
      const char* startup = nullptr;
      // "&s" lends a pointer into `params` instead of copying, so the text is copied into `call`
      // while `params` is alive. The iterator is allocated and has to be freed.
      g_variant_get(params, "(as&s)", &uris, &startup);
      for (const char* uri = nullptr; g_variant_iter_next(uris, "&s", &uri);) call.emplace_back(uri);
      call.emplace_back(startup);
      g_variant_iter_free(uris);
    }
    {
      // Recorded before the reply goes out, so a test that has received the answer is sure to find
      // the call in Calls().
      std::lock_guard<std::mutex> lock(self->mu_);
      self->calls_.push_back(call);
    }
    if (self->service_ == Service::kAnswers) {
      // A null value stands for an empty reply, which fits a method declared without out
      // arguments.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "broken");
    }
  }

  void Serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers method calls in the context that is the thread's default when the object is
    // registered. Pushing this one first brings OnCall to the loop below; otherwise the calls
    // would wait on the global default context, which nothing here runs.
    g_main_context_push_thread_default(context);
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&OnCall, nullptr, nullptr, {}};
    bool owned = false;
    // The object is registered before the name is requested, so a client that finds the name also
    // finds the object behind it.
    if (conn != nullptr && node != nullptr &&
        g_dbus_connection_register_object(conn, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                          this, nullptr, nullptr) != 0) {
      GVariant* reply = g_dbus_connection_call_sync(
          conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (reply != nullptr) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        owned = result == 1;  // the primary owner
        g_variant_unref(reply);
      }
    }
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    bool stop = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Reached on failure too, with owned_ false, so that the constructor does not sit out its
      // full wait.
      owned_ = owned;
      ready_ = true;
      loop_ = loop;
      // Read under the lock that publishes loop_, so a destructor that ran before there was a loop
      // to quit still keeps this one from starting.
      stop = stop_;
    }
    cv_.notify_all();
    if (!stop) g_main_loop_run(loop);
    {
      std::lock_guard<std::mutex> lock(mu_);
      loop_ = nullptr;
    }
    g_main_loop_unref(loop);
    if (conn != nullptr) {
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
    if (node != nullptr) g_dbus_node_info_unref(node);
    // Has to happen on the thread that pushed the context, and before the reference to it is
    // dropped.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  const Service service_;
  GTestDBus* bus_;
  std::thread thread_;
  // Guards the flags, loop_ and calls_ below, which both the test's thread and the serving thread
  // use.
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool owned_ = false;
  bool stop_ = false;
  GMainLoop* loop_ = nullptr;
  std::vector<std::vector<std::string>> calls_;
};

TEST(ShowInFileManager, AsksTheFileManagerElseOpensTheParentFolder) {
  TempDir dir;
  const fs::path item = dir.path() / "a report; v2.txt";
  WriteFile(item, "x");
  // The expected URI is written out by hand: the space becomes %20 and the semicolon %3B, while
  // the folder's own path is taken to need no escaping.
  const std::string uri = "file://" + dir.path().string() + "/a%20report%3B%20v2.txt";
  struct Case {
    const char* name;
    FileManagerBus::Service service;
    bool shown;  // else the parent folder reaches the default handler
  };
  const Case cases[] = {
      {"the file manager answers", FileManagerBus::Service::kAnswers, true},
      {"the file manager fails", FileManagerBus::Service::kFails, false},
      {"no file manager on the bus", FileManagerBus::Service::kNone, false},
  };
  // The recorder's file keeps its lines from case to case, so the expected count runs along: 0
  // after the first case, 1 after the second and 2 after the third.
  size_t opened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileManagerBus bus(c.service);
    if (c.service != FileManagerBus::Service::kNone) {
      ASSERT_TRUE(bus.Owned());
    }
    ASSERT_FALSE(ShowInFileManager(item.string()).has_value());
    if (c.service == FileManagerBus::Service::kNone) {
      EXPECT_TRUE(bus.Calls().empty());
    } else {
      // A manager that fails was still asked, exactly once, with the item's URI and an empty
      // startup id.
      EXPECT_EQ(bus.Calls(), (std::vector<std::vector<std::string>>{{uri, ""}}));
    }
    if (!c.shown) ++opened;
    const auto lines = Received(opened);
    // Catches a second opening as well, such as the parent folder being opened although the file
    // manager had answered.
    ASSERT_EQ(lines.size(), opened);
    if (!c.shown) {
      EXPECT_EQ(lines.back(), dir.path().string());
    }
  }
}

TEST(ShowInFileManager, WithoutASessionBusOpensTheParentFolder) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir.path() / "no-bus").string()).c_str(), 1);
  // The item is itself a folder, and its parent must be what opens, as for a file.
  ASSERT_FALSE(ShowInFileManager((dir.path() / "folder").string()).has_value());
  const auto lines = Received(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], dir.path().string());
}

TEST(ShowInFileManager, RefusesRelativeAndMissingPathsBeforeAskingAnyone) {
  // A file manager that would answer is running on purpose: an empty call list at the end then
  // means that it was not asked, not that there was nobody to ask.
  FileManagerBus bus(FileManagerBus::Service::kAnswers);
  ASSERT_TRUE(bus.Owned());
  TempDir dir;
  fs::create_directory(dir.path() / "docs");
  InFolder cwd(dir.path());
  // "docs" exists in the working directory and is refused all the same for being relative. The
  // last two resolve to absolute paths with nothing there, which gives a different code.
  const std::pair<std::string, const char*> cases[] = {
      {"docs", "host/bad-request"},
      {"x/y", "host/bad-request"},
      {"", "host/bad-request"},
      {(dir.path() / "missing.txt").string(), "host/not-found"},
      {"~/orvanti-not-in-home", "host/not-found"},
  };
  for (const auto& [path, code] : cases) {
    SCOPED_TRACE(path);
    auto e = ShowInFileManager(path);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, code);
    EXPECT_FALSE(e->message.empty());
  }
  EXPECT_TRUE(bus.Calls().empty());
  // With 0 the file is read at once, without waiting for a late line.
  EXPECT_TRUE(Received(0).empty());
}

}  // namespace
}  // namespace orvanti::bridge
