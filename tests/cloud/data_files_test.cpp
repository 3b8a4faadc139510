// The data directory's files: private however and by whom they were made,
// refused when another user owns the directory or the database cannot be
// written, and the default location never relative to the working directory.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cloud/backend.h"
#include "tests/cloud/test_support.h"

namespace orvanti::cloud {
namespace {

using namespace orvanti::cloud::testing;

constexpr uid_t kNobody = 65534;

mode_t ModeOf(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string Octal(mode_t m) {
  char b[8];
  snprintf(b, sizeof b, "%04o", static_cast<unsigned>(m));
  return b;
}

// Runs `fn` in a child process as user `who` (when it is not this one) and
// answers what it returned.
std::string RunAs(uid_t who, const std::function<std::string()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (who != geteuid() && (setgid(who) != 0 || setuid(who) != 0)) _exit(3);
    const std::string out = fn();
    ssize_t w = write(fds[1], out.data(), out.size());
    (void)w;
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return out;
}

// The user tests run as where modes matter: nobody when the tests run as root
// (root writes any file whatever its mode).
uid_t OrdinaryUser() { return geteuid() == 0 ? kNobody : geteuid(); }

// Runs `fn` as OrdinaryUser(), who is first given `dir`.
std::string AsOrdinaryUser(const fs::path& dir, const std::function<std::string()>& fn) {
  if (OrdinaryUser() != geteuid() && chown(dir.c_str(), OrdinaryUser(), OrdinaryUser()) != 0) return "chown failed";
  return RunAs(OrdinaryUser(), fn);
}

// Signs up, writes a document and asks for a password reset (a file in
// outbox/): every kind of file the backend makes.
void UseEverything(Backend& b) {
  Client c(b);
  const std::string uid = c.SignUp("ana@example.com");
  EXPECT_EQ(Code(c.Set("links/a", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  EXPECT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", "ana@example.com"}})), "");
}

// Every file and folder in the data directory and outbox/ with its mode
// where it is not private (0700 folders, 0600 files); empty when all are.
std::string NotPrivate(const fs::path& dir) {
  std::string out;
  auto check = [&](const fs::path& p) {
    const mode_t want = fs::is_directory(p) ? 0700 : 0600;
    if (ModeOf(p) != want) out += p.filename().string() + " " + Octal(ModeOf(p)) + "; ";
  };
  check(dir);
  for (const fs::path& d : {dir, dir / "outbox"})
    for (const auto& e : fs::directory_iterator(d)) check(e.path());
  return out;
}

TEST(DataDirectory, PrivateHoweverAndByWhomItWasMade) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> before;  // what exists before the backend opens it
    mode_t umask = 022;
  };
  const Case cases[] = {
      {"made by the backend", [](const fs::path&) {}},
      {"made by the backend under umask 0", [](const fs::path&) {}, 0},
      {"made 0755 by the program before the backend", [](const fs::path& d) { mkdir(d.c_str(), 0755); }},
      {"an old one, everything readable by all",
       [](const fs::path& d) {
         {
           auto b = OpenOrDie(TestOptions(d));
           ASSERT_TRUE(b);
           UseEverything(*b);
         }
         chmod(d.c_str(), 0755);
         for (const fs::path& sub : {d, d / "outbox"})
           for (const auto& e : fs::directory_iterator(sub))
             chmod(e.path().c_str(), fs::is_directory(e.path()) ? 0755 : 0644);
         WriteFile(d / "cloud.sqlite3-wal", "");
         chmod((d / "cloud.sqlite3-wal").c_str(), 0666);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir root;
    const fs::path dir = root.path() / "orvanti";
    k.before(dir);
    const mode_t old_mask = umask(k.umask);
    auto b = OpenOrDie(TestOptions(dir));
    ASSERT_TRUE(b);
    UseEverything(*b);  // the log and its index exist while it is open
    umask(old_mask);
    EXPECT_TRUE(fs::exists(dir / "cloud.sqlite3-wal"));
    EXPECT_TRUE(fs::exists(dir / "cloud.sqlite3-shm"));
    EXPECT_EQ(NotPrivate(dir), "");
  }
}

TEST(DataDirectory, OneOfAnotherUserIsRefusedAndLeftAsItWas) {
  TempDir root;
  fs::path dir = root.path() / "theirs";
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
  } else {
    dir = "/";  // root's
  }
  const mode_t before = ModeOf(dir);
  auto r = Backend::Open(TestOptions(dir));
  ASSERT_TRUE(std::holds_alternative<Status>(r));
  const std::string msg = std::get<Status>(r).message;
  EXPECT_NE(msg.find(dir.string()), std::string::npos) << msg;
  EXPECT_NE(msg.find("belongs to another user"), std::string::npos) << msg;
  EXPECT_EQ(ModeOf(dir), before);
  EXPECT_FALSE(fs::exists(dir / "cloud.sqlite3"));
}

TEST(DataDirectory, ADatabaseThatCannotBeWrittenIsRefusedAndLeftUntouched) {
  struct Case {
    const char* name;
    const char* file;  // made read-only (mode 0400)
  };
  const Case cases[] = {{"the database", "cloud.sqlite3"}, {"its log", "cloud.sqlite3-wal"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    const fs::path db = dir.path() / "cloud.sqlite3";
    const fs::path file = dir.path() / k.file;
    const std::string out = AsOrdinaryUser(dir.path(), [&]() -> std::string {
      {
        auto made = Backend::Open(TestOptions(dir.path()));
        if (!std::holds_alternative<std::unique_ptr<Backend>>(made)) return "setup: " + std::get<Status>(made).message;
      }
      if (!fs::exists(file)) WriteFile(file, "");
      if (chmod(file.c_str(), 0400) != 0) return "setup: chmod failed";
      const std::string before = ReadFile(db);
      auto r = Backend::Open(TestOptions(dir.path()));
      if (!std::holds_alternative<Status>(r)) return "started";
      if (ReadFile(db) != before) return "the database changed";
      return std::get<Status>(r).message;
    });
    EXPECT_NE(out.find(db.string()), std::string::npos) << out;
    EXPECT_NE(out.find("cannot be written"), std::string::npos) << out;
    EXPECT_NE(out.find("left untouched"), std::string::npos) << out;
    EXPECT_EQ(ModeOf(file), 0400u);
  }
}

// The default location with parts of the environment missing or relative.
TEST(DataDirectory, TheDefaultIsNeverRelative) {
  struct Env {
    const char* name;
    const char* value;  // nullptr: unset
  };
  struct Case {
    const char* name;
    std::vector<Env> env;
  };
  passwd* who = getpwuid(OrdinaryUser());
  ASSERT_TRUE(who && who->pw_dir);
  const std::string from_passwd = (fs::path(who->pw_dir) / ".local/share/orvanti").string();
  const Case cases[] = {
      {"HOME unset", {{"HOME", nullptr}}},
      {"HOME empty", {{"HOME", ""}}},
      {"HOME relative", {{"HOME", "somewhere"}}},
      {"XDG_DATA_HOME relative, HOME unset", {{"HOME", nullptr}, {"XDG_DATA_HOME", "data"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string out = RunAs(OrdinaryUser(), [&]() -> std::string {
      unsetenv("ORVANTI_DATA_DIR");
      unsetenv("XDG_DATA_HOME");
      for (const Env& e : k.env) e.value ? setenv(e.name, e.value, 1) : unsetenv(e.name);
      std::string error;
      return DefaultDataDir(&error).string() + "|" + error;
    });
    EXPECT_EQ(out, from_passwd + "|");
  }
}

// A user the password database does not know, with no HOME: no guess at all.
TEST(DataDirectory, NoHomeAtAllIsAClearError) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user without a password entry";
  const uid_t unknown = 54321;
  ASSERT_EQ(getpwuid(unknown), nullptr);
  const std::string out = RunAs(unknown, [] {
    unsetenv("ORVANTI_DATA_DIR");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    std::string error;
    return DefaultDataDir(&error).string() + "|" + error;
  });
  EXPECT_EQ(out.rfind("|no home directory", 0), 0u) << out;
  EXPECT_NE(out.find("HOME"), std::string::npos) << out;
}

}  // namespace
}  // namespace orvanti::cloud
