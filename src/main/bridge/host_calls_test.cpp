#include "bridge/host_calls.h"

#include "bridge/envelope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <glib.h>

namespace orvanti::bridge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "orvanti-host-calls.XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Decode(const std::string& base64) {
  gsize len = 0;
  guchar* raw = g_base64_decode(base64.c_str(), &len);
  std::string out(reinterpret_cast<const char*>(raw), len);
  g_free(raw);
  return out;
}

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
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out) << out;
}

TEST(ReadFileBase64, AnswersTheWholeContent) {
  TempDir dir;
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  // 20 MB of random bytes: no size in this range is special-cased.
  std::string big(20u << 20, '\0');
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
    EXPECT_TRUE(Decode(std::get<std::string>(r)) == content);
  }
}

// The reply text made while the file is read is the one made from its whole
// content, whatever the file's length against the read block (3 MiB).
TEST(ReadFileBytesReplyText, IsTheReplyOfTheWholeContent) {
  TempDir dir;
  constexpr size_t kBlock = size_t{3} << 20;
  std::mt19937 rng(11);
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
    if (!c.path.empty()) {
      EXPECT_NE(ErrorOf(r).message.find(c.path), std::string::npos);
    }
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
  WriteFile(secret, "private");
  const std::string cut = secret.string() + std::string("\0.png", 5);
  auto r = ReadFileBytes(cut);
  ASSERT_TRUE(std::holds_alternative<HostError>(r)) << "read the file before the NUL";
  EXPECT_EQ(ErrorOf(r).code, "host/bad-request");
  EXPECT_NE(ErrorOf(r).message.find("NUL"), std::string::npos) << ErrorOf(r).message;

  auto e = OpenPath(cut);
  ASSERT_TRUE(e.has_value()) << "handed the cut path to a handler";
  EXPECT_EQ(e->code, "host/bad-request");
  EXPECT_NE(e->message.find("NUL"), std::string::npos) << e->message;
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
  ASSERT_TRUE(std::holds_alternative<std::string>(ReadFileBase64(p.string())));
  ASSERT_EQ(::chmod(p.c_str(), 0000), 0);
  auto r = ReadFileBase64(p.string());
  ASSERT_TRUE(std::holds_alternative<HostError>(r));
  EXPECT_EQ(ErrorOf(r).code, "host/read-failed");
  EXPECT_NE(ErrorOf(r).message.find("Permission denied"), std::string::npos);
}

TEST(ParseOpenDialogOptions, UnionOfExtensionsOrFolders) {
  struct Case {
    const char* name;
    json args;
    std::vector<std::string> extensions;
    bool directory;
  };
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
  EXPECT_EQ(CaseInsensitivePattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(CaseInsensitivePattern("a*?"), "*.[aA][*][?]");
  EXPECT_EQ(CaseInsensitivePattern("mp3"), "*.[mM][pP]3");
}

TEST(OpenTarget, UrisUnchangedLocalPathsBecomeFileUris) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://example.com/a?b=c&d=$(id)", "https://example.com/a?b=c&d=$(id)"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"file:///tmp/x", "file:///tmp/x"},
      {"/tmp/my folder", "file:///tmp/my%20folder"},
      {"/tmp/a;b|c`d`", "file:///tmp/a%3Bb%7Cc%60d%60"},
      {"/tmp/ñ", "file:///tmp/%C3%B1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(OpenTarget(in), out) << in;
  const std::string relative = OpenTarget("some-file.txt");
  EXPECT_EQ(relative.rfind("file:///", 0), 0u) << relative;
  EXPECT_NE(relative.find("/some-file.txt"), std::string::npos) << relative;
}

// A handler registry of our own: GIO reads XDG_DATA_HOME/XDG_CONFIG_HOME
// once, so they are set before any test runs. The recorder appends each
// argument it is started with to a file, so the test sees exactly what the
// default-handler facility was given.
class HandlerRegistry : public ::testing::Environment {
 public:
  static fs::path root;
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "orvanti-open.XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    const fs::path apps = root / "data" / "applications";
    fs::create_directories(apps);
    fs::create_directories(root / "config");
    const fs::path recorder = root / "recorder.sh";
    WriteFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (root / "received").string() + "'\n");
    fs::permissions(recorder, fs::perms::owner_all);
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
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};
fs::path HandlerRegistry::root;
const auto* const kRegistry = ::testing::AddGlobalTestEnvironment(new HandlerRegistry);

// Lines the recorder received, waiting (bounded) until there are `n`.
std::vector<std::string> Received(size_t n) {
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    lines.clear();
    std::ifstream in(HandlerRegistry::root / "received");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= n) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return lines;
}

TEST(OpenPath, HandsTheTargetToTheDefaultHandlerWithoutAShell) {
  TempDir dir;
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
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST(OpenPath, TargetsNoHandlerTakesFailClearly) {
  const std::string cases[] = {
      "orvanti-no-such-scheme:whatever",
      "/nonexistent/orvanti/file.zzqq",
  };
  for (const auto& target : cases) {
    SCOPED_TRACE(target);
    auto e = OpenPath(target);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, "host/open-failed");
    EXPECT_NE(e->message.find(target), std::string::npos) << e->message;
  }
  auto e = OpenPath("");
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, "host/bad-request");
}

}  // namespace
}  // namespace orvanti::bridge
