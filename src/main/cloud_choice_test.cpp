/*
 * Checks how the cloud choice is read, served to the page, staged, written and removed, comparing
 * results with tables of expected values. Tests that touch files take a fresh temporary folder
 * from the ConfigFolder fixture, whose snapshots, taken before and after a call, show whether the
 * call changed anything on disk. The other tests work in memory on the arguments, the environment
 * lookup, document addresses and policy strings. The two sample configurations are shared by the
 * file, policy and server tests, so a change to either one alters the expectations in several
 * places.
 */
#include "cloud_choice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host_config.h"

namespace orvanti::cloud_choice {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Usable without `emulators`, so the policy expected for it lists the Google service hosts. Its
// messagingSenderId is outside the five required members; the reading test compares the whole
// configuration, so such an extra member has to survive.
const char* const kGood = R"({
  "apiKey": "AIzaSyExampleExampleExampleExample0000",
  "authDomain": "board-12345.firebaseapp.com",
  "projectId": "board-12345",
  "storageBucket": "board-12345.appspot.com",
  "messagingSenderId": "123456789012",
  "appId": "1:123456789012:web:0123456789abcdef012345"
})";

// Names all three permitted emulators, each with a different form of host: an IPv4 address, a name
// and a bracketed IPv6 address, whose own colons must not be taken for the port separator.
const char* const kGoodWithEmulators = R"({
  "apiKey": "demo-api-key", "authDomain": "demo-orvanti.firebaseapp.com", "projectId": "demo-orvanti",
  "storageBucket": "demo-orvanti.appspot.com", "appId": "1:0:web:0",
  "emulators": {"auth": "127.0.0.1:9099", "firestore": "localhost:8080", "storage": "[::1]:9199"}
})";

// A folder of its own per test, with what it holds read back whole.
class ConfigFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/orvanti-cloud-choice-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // `name` may contain folders, which are made first; a file already there is replaced. The stream
  // is a temporary that closes at the end of its statement, so the bytes are written out before
  // the path is returned and the code under test reads them.
  fs::path Write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Every entry under the folder with its bytes and mode: what "nothing was
  // changed" compares.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      // lstat describes a symbolic link itself, not its target. The zeroed struct gives mode 0
      // should the call fail.
      struct stat st {};
      ::lstat(e.path().c_str(), &st);
      std::string content;
      if (e.is_regular_file()) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        content = ss.str();
      }
      // Keyed by path, so an added, removed or renamed entry makes two snapshots differ, whatever
      // order the folder was walked in. A folder has only its mode before the colon and nothing
      // after it. Times are not recorded: rewriting a file with the same bytes and mode goes
      // unnoticed.
      out[e.path().string()] = std::to_string(st.st_mode) + ":" + content;
    }
    return out;
  }

  // Set by SetUp; ReadsTheChoice also empties and recreates this folder for each of its cases.
  fs::path dir_;
};

// Each case lays out a default file, a named file, both or neither, then checks the choice and the
// document made from it. Cases with a broken default and a good named file, or the reverse, show
// that the named one decides alone.
TEST_F(ConfigFolder, ReadsTheChoice) {
  struct Case {
    const char* name;
    const char* default_text;      // nullptr: no default file
    std::optional<std::string> named;  // relative to the folder; "" as given
    const char* named_text;        // nullptr: not written
    Backend backend;
    const char* problem;           // code for kUnusable
    const char* field = "";
  };
  // Valid JSON just over the limit: 65536 letters plus 14 characters around them make 65550 bytes.
  // Its other required members are absent, so getting too-large and not missing-field shows that
  // size is judged first. The table keeps a pointer into this string, which must therefore outlive
  // `cases`.
  const std::string big = "{\"apiKey\": \"" + std::string(kMaxConfigBytes, 'k') + "\"}";
  const std::vector<Case> cases = {
      {"no file", nullptr, std::nullopt, nullptr, Backend::kBuiltIn, ""},
      {"a good default file", kGood, std::nullopt, nullptr, Backend::kFirebase, ""},
      {"emulators as host:port", kGoodWithEmulators, std::nullopt, nullptr, Backend::kFirebase, ""},
      {"--firebase-config wins over the default", "not json", std::string("named.json"), kGood,
       Backend::kFirebase, ""},
      {"--firebase-config with a missing file", kGood, std::string("missing.json"), nullptr, Backend::kUnusable,
       "missing-file"},
      {"--firebase-config without a file", kGood, std::string(""), nullptr, Backend::kUnusable, "no-file-named"},
      {"not JSON", "{\"apiKey\": ", std::nullopt, nullptr, Backend::kUnusable, "not-json"},
      {"an empty file", "", std::nullopt, nullptr, Backend::kUnusable, "not-json"},
      {"an array", "[1, 2]", std::nullopt, nullptr, Backend::kUnusable, "not-object"},
      {"apiKey missing",
       R"({"authDomain": "a", "projectId": "p", "storageBucket": "b", "appId": "i"})", std::nullopt, nullptr,
       Backend::kUnusable, "missing-field", "apiKey"},
      {"appId a number",
       R"({"apiKey": "k", "authDomain": "a", "projectId": "p", "storageBucket": "b", "appId": 7})", std::nullopt,
       nullptr, Backend::kUnusable, "not-text", "appId"},
      {"projectId empty",
       R"({"apiKey": "k", "authDomain": "a", "projectId": "", "storageBucket": "b", "appId": "i"})",
       std::nullopt, nullptr, Backend::kUnusable, "not-text", "projectId"},
      {"emulators not an object",
       R"({"apiKey": "k", "authDomain": "a", "projectId": "p", "storageBucket": "b", "appId": "i",
           "emulators": "127.0.0.1:9099"})",
       std::nullopt, nullptr, Backend::kUnusable, "bad-emulators", "emulators"},
      {"an emulator nobody knows",
       R"({"apiKey": "k", "authDomain": "a", "projectId": "p", "storageBucket": "b", "appId": "i",
           "emulators": {"database": "127.0.0.1:9000"}})",
       std::nullopt, nullptr, Backend::kUnusable, "unknown-emulator", "emulators.database"},
      {"an emulator without a port",
       R"({"apiKey": "k", "authDomain": "a", "projectId": "p", "storageBucket": "b", "appId": "i",
           "emulators": {"auth": "localhost"}})",
       std::nullopt, nullptr, Backend::kUnusable, "bad-address", "emulators.auth"},
      {"an emulator as a web address",
       R"({"apiKey": "k", "authDomain": "a", "projectId": "p", "storageBucket": "b", "appId": "i",
           "emulators": {"auth": "http://127.0.0.1:9099"}})",
       std::nullopt, nullptr, Backend::kUnusable, "bad-address", "emulators.auth"},
      {"an emulator port out of range",
       R"({"apiKey": "k", "authDomain": "a", "projectId": "p", "storageBucket": "b", "appId": "i",
           "emulators": {"firestore": "127.0.0.1:65536"}})",
       std::nullopt, nullptr, Backend::kUnusable, "bad-address", "emulators.firestore"},
      {"an emulator address as an object",
       R"({"apiKey": "k", "authDomain": "a", "projectId": "p", "storageBucket": "b", "appId": "i",
           "emulators": {"storage": {"host": "127.0.0.1", "port": 9199}}})",
       std::nullopt, nullptr, Backend::kUnusable, "bad-address", "emulators.storage"},
      {"larger than the limit", big.c_str(), std::nullopt, nullptr, Backend::kUnusable, "too-large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the default file of one case would still be there for the next, and a case
    // that expects none would read it.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path default_file = dir_ / "config" / "orvanti" / "firebase.json";
    if (c.default_text != nullptr) Write("config/orvanti/firebase.json", c.default_text);
    std::optional<std::string> named;
    // An empty name is passed on as it is, since joining it to the folder would name the folder
    // itself and test a different problem.
    if (c.named) named = c.named->empty() ? "" : (dir_ / *c.named).string();
    // A case that sets named_text must set `named` too, as it is dereferenced here unchecked.
    if (c.named_text != nullptr) Write(*c.named, c.named_text);
    // Taken after the case's own files are written, so a difference later can come only from the
    // read.
    const auto before = Snapshot();

    const CloudChoice choice = ReadCloudChoice(named, default_file);

    EXPECT_EQ(choice.backend, c.backend);
    EXPECT_EQ(Snapshot(), before) << "reading the choice changed the folder";
    const json doc = json::parse(ChoiceDocument(choice));
    switch (c.backend) {
      case Backend::kBuiltIn:
        // Compares the whole document, so a stray "file", "config" or "staged" member would fail
        // too.
        EXPECT_EQ(doc, json({{"backend", "builtin"}}));
        break;
      case Backend::kFirebase:
        EXPECT_EQ(doc["backend"], "firebase");
        EXPECT_EQ(doc["file"], (named ? fs::path(*named) : default_file).string());
        EXPECT_EQ(doc["config"], json::parse(c.named_text != nullptr ? c.named_text : c.default_text));
        break;
      case Backend::kUnusable:
        EXPECT_EQ(doc["backend"], "unusable");
        EXPECT_EQ(doc["problem"]["code"], c.problem);
        // Cases that leave `field` out expect an empty one: those problems concern the whole file,
        // not a member.
        EXPECT_EQ(doc["problem"]["field"], c.field);
        EXPECT_FALSE(doc["problem"]["message"].get<std::string>().empty());
        EXPECT_FALSE(doc.contains("config"));
        // With an empty name there is no path to compare, so "file" is left unchecked in that
        // case.
        if (!named || !named->empty()) {
          EXPECT_EQ(doc["file"], (named ? fs::path(*named) : default_file).string());
        }
        break;
    }
  }
}

TEST_F(ConfigFolder, AFolderOrAnUnreadableFileIsUnusable) {
  // Makes a folder where the configuration file should be. The path exists, so the answer must be
  // unreadable, not the built-in choice given for an absent default.
  fs::create_directories(dir_ / "orvanti" / "firebase.json");
  EXPECT_EQ(ReadCloudChoice(std::nullopt, dir_ / "orvanti" / "firebase.json").problem.code, kUnreadable);
  if (::geteuid() != 0) {  // root reads every file
    const fs::path p = Write("locked.json", kGood);
    fs::permissions(p, fs::perms::none);
    EXPECT_EQ(ReadCloudChoice(p.string(), {}).problem.code, kUnreadable);
  }
}

// Runs each command line through both functions, so that what one takes as the option the other
// drops from the restart. The last case is a longer option sharing the same beginning: it must
// match neither, and its value stays as well.
TEST(CloudChoiceArguments, TakesOnlyTheConfigOption) {
  struct Case {
    std::vector<const char*> argv;
    std::optional<std::string> value;
    std::vector<std::string> restart;
  };
  const std::vector<Case> cases = {
      {{"orvanti"}, std::nullopt, {"orvanti"}},
      {{"orvanti", "--unknown", "x"}, std::nullopt, {"orvanti", "--unknown", "x"}},
      {{"orvanti", "--firebase-config", "/a.json"}, "/a.json", {"orvanti"}},
      {{"orvanti", "--firebase-config=/b.json", "--x"}, "/b.json", {"orvanti", "--x"}},
      {{"orvanti", "--firebase-config", "/a.json", "--firebase-config", "/c.json"}, "/c.json", {"orvanti"}},
      {{"orvanti", "--firebase-config"}, "", {"orvanti"}},
      {{"orvanti", "--firebase-configs", "/a.json"}, std::nullopt, {"orvanti", "--firebase-configs", "/a.json"}},
  };
  for (const auto& c : cases) {
    // The arrays have no null pointer after the last argument, unlike the argv of main, so both
    // functions must stop at argc. The case ending in the bare option would otherwise read past
    // the end.
    const int argc = static_cast<int>(c.argv.size());
    EXPECT_EQ(FirebaseConfigArgument(argc, c.argv.data()), c.value) << c.argv.size();
    EXPECT_EQ(RestartArguments(argc, c.argv.data()), c.restart);
  }
}

TEST(CloudChoiceArguments, DefaultFileFollowsXdg) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string file;
  };
  const std::vector<Case> cases = {
      {{{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/u"}}, "/x/cfg/orvanti/firebase.json"},
      {{{"HOME", "/home/u"}}, "/home/u/.config/orvanti/firebase.json"},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.config/orvanti/firebase.json"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    // Returns an empty string for an unset variable, as DefaultConfigFile expects of its reader.
    // With neither variable set, the result must be an empty path.
    auto env = [&](const char* name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    EXPECT_EQ(DefaultConfigFile(env).string(), c.file);
  }
}

// The path has to match whole, with query and fragment cut off first: a longer name, a folder in
// front or a host other than localhost is refused.
TEST(CloudChoiceDocument, AnsweredAtItsPathOnly) {
  EXPECT_TRUE(IsChoiceDocumentAddress("orvanti://localhost/cloud-choice.json"));
  EXPECT_TRUE(IsChoiceDocumentAddress("orvanti://localhost/cloud-choice.json?t=1#x"));
  EXPECT_FALSE(IsChoiceDocumentAddress("orvanti://localhost/cloud-choice.jsonx"));
  EXPECT_FALSE(IsChoiceDocumentAddress("orvanti://localhost/static/cloud-choice.json"));
  EXPECT_FALSE(IsChoiceDocumentAddress("orvanti://elsewhere/cloud-choice.json"));
}

TEST(CloudChoicePolicy, AdmitsTheChoicesServicesOnly) {
  CloudChoice project{Backend::kFirebase, "/f.json", json::parse(kGood), {}};
  CloudChoice emulators{Backend::kFirebase, "/f.json", json::parse(kGoodWithEmulators), {}};
  // authDomain is free text: it never reaches the policy (sign-in by
  // password needs only the token services).
  json sly = json::parse(kGood);
  // The semicolon would end connect-src and open a new script-src directive if this text were
  // copied into the policy. The case using it expects exactly the policy of the unaltered project.
  sly["authDomain"] = "x.example; script-src *";
  CloudChoice injected{Backend::kFirebase, "/f.json", sly, {}};
  // Need not be a real policy, because the built-in choice must hand it back unchanged.
  const std::string built_in = "the built-in policy";
  struct Case {
    const char* name;
    CloudChoice choice;
    std::string policy;
  };
  const std::vector<Case> cases = {
      {"built-in: the built-in policy", CloudChoice{}, built_in},
      {"unusable: nothing beyond the app", CloudChoice{Backend::kUnusable, "/f.json", {}, {}},
       ContentSecurityPolicy()},
      {"a project", project,
       ContentSecurityPolicy({"https://identitytoolkit.googleapis.com", "https://securetoken.googleapis.com",
                              "https://firestore.googleapis.com", "https://firebasestorage.googleapis.com"})},
      {"the emulators", emulators,
       ContentSecurityPolicy({"http://127.0.0.1:9099", "http://localhost:8080", "http://[::1]:9199"})},
      {"free text in authDomain", injected, ContentSecurityPolicyFor(built_in, project)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContentSecurityPolicyFor(built_in, c.choice), c.policy) << c.name;
  }
}

TEST(CloudChoiceServer, AStagedProjectIsAdmittedFromTheNextLoadAndWrittenNowhere) {
  const std::string policy = ContentSecurityPolicy();
  ChoiceServer server(CloudChoice{}, policy, "/nonexistent/orvanti/firebase.json");
  EXPECT_EQ(server.Policy(), policy);
  EXPECT_EQ(json::parse(server.Document()), json({{"backend", "builtin"}}));

  // Refused texts change nothing.
  for (const char* bad : {"{", R"({"apiKey": "k"})", R"({"apiKey":"k","authDomain":"d","projectId":"p",
      "storageBucket":"b","appId":"a","emulators":{"auth":"x; script-src *"}})"}) {
    // The three texts fail at different checks: the first does not parse, the second lacks
    // required members, and the third has all five but an emulator address that is not host:port.
    EXPECT_TRUE(server.Stage(bad).has_value()) << bad;
    EXPECT_EQ(server.Policy(), policy) << bad;
  }
  ASSERT_EQ(server.Stage(kGoodWithEmulators), std::nullopt);
  EXPECT_EQ(server.Policy(), ContentSecurityPolicy({"http://127.0.0.1:9099", "http://localhost:8080", "http://[::1]:9199"}));
  const json doc = json::parse(server.Document());
  // Staging leaves the choice of this run alone: the document still says builtin and only gains
  // the staged text, character for character.
  EXPECT_EQ(doc["backend"], "builtin");
  EXPECT_EQ(doc["staged"], kGoodWithEmulators);
  EXPECT_FALSE(fs::exists("/nonexistent/orvanti/firebase.json"));

  // Staging again replaces the staged project; a source already there is not repeated.
  ASSERT_EQ(server.Stage(kGood), std::nullopt);
  // Equality proves two things at once: the new project's Firestore host is already in the policy,
  // and adding it again does not repeat it.
  EXPECT_EQ(WithConnectSources(server.Policy(), {"https://firestore.googleapis.com"}), server.Policy());
  // 9099 is the auth port of the emulators staged before, so its absence shows that their sources
  // were replaced and not added to.
  EXPECT_EQ(server.Policy().find("9099"), std::string::npos);
}

TEST_F(ConfigFolder, WritesTheFileWholeAndPrivate) {
  const fs::path file = dir_ / "cfg" / "orvanti" / "firebase.json";
  // Neither `cfg` nor `orvanti` exists yet, so this first write also has to make the folders.
  ASSERT_EQ(WriteConfigFile(file, kGood), std::nullopt);
  EXPECT_EQ(ReadCloudChoice(std::nullopt, file).backend, Backend::kFirebase);
  // Exactly mode 0600 for the file, and below 0700 for the folder that holds it; the mask compares
  // all nine permission bits, so any access for group or others fails.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

  // A configuration that cannot be used is refused and the old file stays.
  const auto before = Snapshot();
  for (const char* bad : {"{", "[]", R"({"apiKey": "k"})"}) {
    auto problem = WriteConfigFile(file, bad);
    ASSERT_TRUE(problem.has_value()) << bad;
    // The snapshot covers the whole folder, so it would also catch a temporary file left by a
    // refused write or a changed mode.
    EXPECT_EQ(Snapshot(), before) << bad;
  }
  ASSERT_EQ(WriteConfigFile(file, kGoodWithEmulators), std::nullopt);
  EXPECT_EQ(ReadCloudChoice(std::nullopt, file).config, json::parse(kGoodWithEmulators));
  // Counts the entries beside the file after a write over an existing one; the single entry is the
  // configuration itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "a temporary file was left beside it";

  ASSERT_EQ(RemoveConfigFile(file), std::nullopt);
  // Once removed, the default file counts as absent, which means the built-in choice and not a
  // problem.
  EXPECT_EQ(ReadCloudChoice(std::nullopt, file).backend, Backend::kBuiltIn);
  EXPECT_EQ(RemoveConfigFile(file), std::nullopt) << "removing a file that is not there";
}

}  // namespace
}  // namespace orvanti::cloud_choice
