/*
 * Exercises three things in turn: reading the request from arguments, deriving a name from a
 * folder, and claiming names on a real session bus. The bus tests start a private dbus-daemon and
 * put its address in the environment before any claim, so this process and the probe processes it
 * starts meet there. A test claims a name here, then runs a child while turning the default main
 * context, because requests to the holder are answered from that loop. The child's one output line
 * and exit status tell which role it got.
 */
#include "single_instance.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orvanti {
namespace {

// The match is exact and independent of position: "--search" counts between other arguments, while
// "--searchx" and "search" do not.
TEST(LaunchRequest, SearchIsTheOneArgumentRead) {
  struct Case {
    std::vector<const char*> argv;
    bool search;
  } cases[] = {
      {{"orvanti"}, false},
      {{"orvanti", "--search"}, true},
      {{"orvanti", "--other", "--search", "x"}, true},
      {{"orvanti", "--searchx"}, false},
      {{"orvanti", "search"}, false},
  };
  for (const auto& c : cases) {
    const LaunchRequest r = LaunchRequestFrom(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(r.search, c.search) << c.argv.size();
    EXPECT_EQ(r.startup_id, "");
  }
}

class InstanceNameTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the X's in place, so the pattern has to be a writable array and is copied to
  // root_ only after the call.
  void SetUp() override {
    char pattern[] = "/tmp/orvanti-instance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

// The folder "x" is never made, so "x/../data" gives the same name only if ".." is also resolved
// behind a missing element. The link checks that the name comes from the target and not from the
// link's own path.
TEST_F(InstanceNameTest, EverySpellingOfOneFolderGivesOneName) {
  const auto data = root_ / "data";
  std::filesystem::create_directories(data);
  std::filesystem::create_directory_symlink(data, root_ / "link");
  const std::string name = InstanceName("app.orvanti.orvanti", data);
  for (const std::filesystem::path& other :
       {root_ / "data/", root_ / "data/.", root_ / "x/../data", root_ / "link"}) {
    EXPECT_EQ(InstanceName("app.orvanti.orvanti", other), name) << other;
  }
  // A working-directory-relative spelling.
  const auto cwd = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back before TearDown deletes
  // root_. The check in between is an EXPECT, which lets the restore run after a mismatch.
  std::filesystem::current_path(root_);
  EXPECT_EQ(InstanceName("app.orvanti.orvanti", "data"), name);
  std::filesystem::current_path(cwd);
}

// Neither "a" nor "b" is created, so names must also be distinct and valid for folders that do not
// exist.
TEST_F(InstanceNameTest, OtherFoldersGetOtherValidNames) {
  const std::string a = InstanceName("app.orvanti.orvanti", root_ / "a");
  const std::string b = InstanceName("app.orvanti.orvanti", root_ / "b");  // not made yet
  EXPECT_NE(a, b);
  for (const auto& name : {a, b, InstanceName("app.orvanti.orvanti", "/")}) {
    EXPECT_TRUE(g_application_id_is_valid(name.c_str())) << name;
    // g_dbus_is_name also accepts unique names such as ":1.5"; the second test leaves only
    // well-known ones.
    EXPECT_TRUE(g_dbus_is_name(name.c_str()) && !g_dbus_is_unique_name(name.c_str())) << name;
  }
  // The same in every build, so a newer program finds an older one running.
  EXPECT_EQ(InstanceName("app.orvanti.orvanti", "/"), "app.orvanti.orvanti.daf63a24c860189fe");
}

// A session bus of the test's own, and later starts as processes of their
// own (single_instance_probe) while this process holds a name.
class SingleInstanceBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    // The skip returns from SetUp with bus_pid_ still 0, which TearDown takes as nothing to stop.
    if (daemon == nullptr) GTEST_SKIP() << "dbus-daemon is not installed";
    g_free(daemon);
    // --nofork keeps the daemon in the process whose id is stored for TearDown, and
    // --print-address=1 sends the address to standard output, which is the pipe read below.
    const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    gint out = -1;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async_with_pipes(
        nullptr, const_cast<gchar**>(argv), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
        nullptr, &bus_pid_, nullptr, &out, nullptr, &error))
        << (error != nullptr ? error->message : "");
    // The read blocks until the daemon has printed its address. It stops at the line's end, since
    // the pipe stays open while the daemon runs and waiting for end of file would hang. A daemon
    // that exits early leaves the address empty.
    std::string address;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') address += c;
    close(out);
    ASSERT_FALSE(address.empty());
    // This has to precede the first Claim, and the children inherit it through g_get_environ in
    // Run.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override {
    // The test for a positive id matters: kill with 0 would signal this process's whole group.
    if (bus_pid_ > 0) kill(bus_pid_, SIGTERM);
  }

  // Runs the probe with `args` and `env` added, turning this process's main
  // loop meanwhile (it answers the probe there). Its output line and status.
  std::pair<std::string, int> Probe(std::vector<std::string> args,
                                    std::vector<std::string> env = {}) {
    args.insert(args.begin(), ORVANTI_SINGLE_INSTANCE_PROBE);
    return Run(args, env);
  }

  // Runs `args` (a program on the PATH and its arguments) the same way.
  std::pair<std::string, int> Run(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env = {}) {
    // The array borrows the strings of `args` and needs the closing null pointer that the spawn
    // call looks for.
    std::vector<const gchar*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    gchar** envp = g_get_environ();
    for (const auto& e : env) {
      // Only the first '=' splits, so "DBUS_SESSION_BUS_ADDRESS=unix:path=/x" keeps "unix:path=/x"
      // whole as its value.
      const size_t eq = e.find('=');
      envp = g_environ_setenv(envp, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), TRUE);
    }
    GPid pid = 0;
    gint out = -1;
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for the child watch below; without it GLib
    // would reap the child itself.
    const bool spawned = g_spawn_async_with_pipes(
        nullptr, const_cast<gchar**>(argv.data()), envp,
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr, nullptr,
        &pid, nullptr, &out, nullptr, &error);
    g_strfreev(envp);
    if (!spawned) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return {"", -1};
    }
    int status = -1;
    bool done = false;
    // The callback is a plain C function pointer and cannot capture, so it reaches these locals
    // through `watch`. They stay valid because the loop below does not end before the callback has
    // run. A child ended by a signal gives status -1.
    struct Watch {
      int* status;
      bool* done;
    } watch{&status, &done};
    g_child_watch_add(
        pid,
        [](GPid p, gint s, gpointer w) {
          auto* watch = static_cast<Watch*>(w);
          *watch->status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
          *watch->done = true;
          g_spawn_close_pid(p);
        },
        &watch);
    while (!done) g_main_context_iteration(nullptr, TRUE);
    // The output is read only after the child has ended, which works because a single short line
    // fits in the pipe's buffer.
    std::string line;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    close(out);
    return {line, status};
  }

  GPid bus_pid_ = 0;
};

TEST_F(SingleInstanceBusTest, ALaterStartHandsItsRequestToTheFirstAndEnds) {
  const std::string name = "app.orvanti.test.first" + std::to_string(getpid());
  // Declared before `first`, so it outlives the handler that refers to it.
  std::vector<LaunchRequest> seen;
  auto first = std::make_unique<SingleInstance>(name);
  std::string error;
  ASSERT_EQ(first->Claim(
                {}, [&](const LaunchRequest& r) { seen.push_back(r); }, &error),
            InstanceRole::kFirst);

  EXPECT_EQ(Probe({name}), std::make_pair(std::string("forwarded"), 0));
  EXPECT_EQ(Probe({name, "--search"}, {"DESKTOP_STARTUP_ID=launcher-1_TIME42"}),
            std::make_pair(std::string("forwarded"), 0));
  // The desktop's own activation brings the window forward too.
  std::string path = "/" + name;
  // GApplication's object path is the name with dots turned into slashes:
  // "app.orvanti.test.first7" becomes "/app/orvanti/test/first7".
  for (char& c : path) c = c == '.' ? '/' : c;
  EXPECT_EQ(Run({"gdbus", "call", "--session", "--dest", name, "--object-path", path, "--method",
                 "org.freedesktop.Application.Activate", "{}"})
                .second,
            0);
  // An ASSERT, because the indexing below needs all three entries.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].search);
  EXPECT_EQ(seen[0].startup_id, "");
  EXPECT_TRUE(seen[1].search);
  EXPECT_EQ(seen[1].startup_id, "launcher-1_TIME42");
  EXPECT_FALSE(seen[2].search);

  // Another folder's name runs on its own; once the first has gone, its
  // name is free for the next start.
  EXPECT_EQ(Probe({name + "x"}), std::make_pair(std::string("first"), 0));
  // Destroying the holder gives up the name, so the same probe now becomes the first; the
  // unchanged count afterwards shows that the old handler was not called again.
  first.reset();
  EXPECT_EQ(Probe({name}), std::make_pair(std::string("first"), 0));
  EXPECT_EQ(seen.size(), 3u);
}

// The name is held on the test's bus throughout, so "alone" instead of "forwarded" shows that the
// probe never reached that bus. The address given to it replaces the inherited one.
TEST_F(SingleInstanceBusTest, WithoutASessionBusEveryStartRunsAlone) {
  const std::string name = "app.orvanti.test.alone" + std::to_string(getpid());
  SingleInstance first(name);
  std::string error;
  ASSERT_EQ(first.Claim({}, nullptr, &error), InstanceRole::kFirst);
  const std::string no_bus = "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orvanti-bus";
  EXPECT_EQ(Probe({name}, {no_bus}), std::make_pair(std::string("alone"), 0));
  EXPECT_EQ(Probe({name, "--search"}, {no_bus}), std::make_pair(std::string("alone"), 0));
}

}  // namespace
}  // namespace orvanti
