// The backend's files under faults, and its notifications across processes:
// damaged and unusable database files, a writer killed in the middle of a
// burst, changes made by another process or by the reset tool.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <regex>

#include "cloud/backend.h"
#include "cloud/sqlite.h"
#include "tests/cloud/test_support.h"

namespace orvanti::cloud {
namespace {

using namespace orvanti::cloud::testing;

// A database with some accounts and a few hundred shortcuts, closed.
void MakeDatabase(const fs::path& dir) {
  // The ASSERT_ macros return from the enclosing void function only, so a failure here is recorded
  // and the caller carries on. The 300 labels of 200 characters alone take 60,000 bytes, more than
  // 14 pages of 4096, which leaves room for the cuts and overwrites the tests make in the middle
  // of the file.
  auto b = OpenOrDie(TestOptions(dir));
  ASSERT_TRUE(b);
  Client c(*b);
  const std::string uid = c.SignUp("ana@example.com");
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(Code(c.Set("links/d" + std::to_string(i), Shortcut(uid, "2026-01-01T00:00:00Z", std::string(200, 'x')))),
              "");
}

// Runs SQL straight on the file, past the backend, so only what the database itself holds, such as
// its triggers, acts on the change. sqlite3_open creates a missing file, which the case with
// another program's database relies on.
void RunSql(const fs::path& file, const char* sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &h), SQLITE_OK);
  Db db(h);
  ASSERT_TRUE(db.Exec(sql)) << db.errmsg();
}

// Each case builds its own directory and breaks the file in it. The loop then takes the bytes as
// the damage left them, tries to open the backend, and requires an error that names the file and
// gives the reason, with the bytes unchanged.
TEST(DamagedDatabase, RefusesToStartNamingTheFileAndLeavesItUntouched) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> damage;
    const char* says;  // part of the message
  };
  const std::vector<Case> cases = {
      {"garbage bytes",
       [](const fs::path& dir) {
         std::string junk(8192, '\0');
         // The formula gives the same bytes on every run, starting with 13 and 151, so the file
         // lacks the "SQLite format 3" header. Its 8192 bytes are two whole pages of 4096, so the
         // length alone does not give it away.
         for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919 + 13) % 251);
         WriteFile(dir / "cloud.sqlite3", junk);
       },
       "not an SQLite database"},
      {"truncated at a page boundary",
       [](const fs::path& dir) {
         MakeDatabase(dir);
         // The integer division rounds half the size down to a page boundary. With 25 pages,
         // 102400 bytes, half is 51200, which holds 12 whole pages, so the file is cut to 49152
         // bytes.
         fs::resize_file(dir / "cloud.sqlite3", fs::file_size(dir / "cloud.sqlite3") / 2 / 4096 * 4096);
       },
       "truncated"},
      {"truncated inside a page",
       [](const fs::path& dir) {
         MakeDatabase(dir);
         // Half of a whole number of 4096-byte pages is a multiple of 2048, so adding 100 cannot
         // land on a page boundary. With 25 pages the file ends at 51300, that is 12 pages and
         // 2148 bytes.
         fs::resize_file(dir / "cloud.sqlite3", fs::file_size(dir / "cloud.sqlite3") / 2 + 100);
       },
       "not a whole number of pages"},
      {"pages overwritten",
       [](const fs::path& dir) {
         MakeDatabase(dir);
         int fd = open((dir / "cloud.sqlite3").c_str(), O_WRONLY);
         std::string junk(4096 * 3, '\x5a');
         // Overwrites bytes 12288 to 24575, the fourth to sixth pages. The header page and the
         // file's length stay as they were, so the damage shows only when page contents are
         // examined.
         ASSERT_EQ(pwrite(fd, junk.data(), junk.size(), 4096 * 3), static_cast<ssize_t>(junk.size()));
         close(fd);
       },
       "damaged"},
      {"a directory in its place", [](const fs::path& dir) { fs::create_directory(dir / "cloud.sqlite3"); },
       "not a regular file"},
      {"a newer schema",
       [](const fs::path& dir) {
         MakeDatabase(dir);
         // The schema version this code expects is 3, as the migration test below checks, so 99
         // stands for a file written by a later program. The rest of the database is intact.
         RunSql(dir / "cloud.sqlite3", "PRAGMA user_version = 99");
       },
       "newer than this program"},
      {"version 3 without its change counters",
       [](const fs::path& dir) {
         MakeDatabase(dir);
         // The user_version stays 3, so the number alone still claims a complete schema. Opening
         // has to look at which tables and triggers are really there.
         RunSql(dir / "cloud.sqlite3", "DROP TABLE document_changes");
       },
       "lacks tables or triggers of its schema version"},
      {"version 3 without one of its triggers",
       [](const fs::path& dir) {
         MakeDatabase(dir);
         RunSql(dir / "cloud.sqlite3", "DROP TRIGGER document_changes_update");
       },
       "lacks tables or triggers of its schema version"},
      {"another program's database",
       [](const fs::path& dir) { RunSql(dir / "cloud.sqlite3", "CREATE TABLE mail(id INTEGER PRIMARY KEY, body TEXT)"); },
       "another program"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    k.damage(dir.path());
    const fs::path file = dir.path() / "cloud.sqlite3";
    // A directory cannot be read as bytes, so for that case the comparison is left out and only
    // the existence check at the end applies.
    const bool regular = fs::is_regular_file(file);
    // Read after the damage and before the open, so the comparison below covers exactly what the
    // attempt to open did.
    const std::string before = regular ? ReadFile(file) : "";
    auto r = Backend::Open(TestOptions(dir.path()));
    ASSERT_TRUE(std::holds_alternative<Status>(r));
    const Status& st = std::get<Status>(r);
    EXPECT_NE(st.message.find(file.string()), std::string::npos) << st.message;
    EXPECT_NE(st.message.find(k.says), std::string::npos) << st.message;
    // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so a failure does not print two
    // whole binary files.
    if (regular) EXPECT_TRUE(ReadFile(file) == before) << "the file changed";
    EXPECT_TRUE(fs::exists(file));
  }
}

// A clean close stamps a file it found sound, and the next open then skips
// the check of every page. A file damaged after that, however its times look,
// or after a process ended without closing, is still refused before anything
// is written to it.
TEST(DamagedDatabase, ACheckLeftOutAfterACleanCloseStillRefusesADamagedFile) {
  // Pages of shortcuts, in the middle of the file: no later write covers them.
  auto overwrite = [](const fs::path& file) {
    int fd = open(file.c_str(), O_WRONLY);
    std::string junk(4096 * 3, '\x5a');
    // Half the size rounded down to a page, as in the test above: with 25 pages the junk covers
    // bytes 49152 to 61439. It lies within the file, so the length does not change.
    const off_t at = static_cast<off_t>(fs::file_size(file) / 2 / 4096 * 4096);
    ASSERT_EQ(pwrite(fd, junk.data(), junk.size(), at), static_cast<ssize_t>(junk.size()));
    close(fd);
  };
  struct Case {
    const char* name;
    bool clean;  // the last process closed the file
    // Gets the path of the database file itself, not its directory as in the test above.
    std::function<void(const fs::path& file)> damage;
  };
  const std::vector<Case> cases = {
      {"pages overwritten after a clean close", true, overwrite},
      {"pages overwritten, their times put back", true,
       [&](const fs::path& file) {
         // The times must be read before the overwrite, since writing moves the modification time.
         struct stat st;
         ASSERT_EQ(stat(file.c_str(), &st), 0);
         overwrite(file);
         // utimensat takes the access time first and the modification time second. It can restore
         // these two but not the inode's change time, which the call itself updates.
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
      },
      {"a damaged copy moved into its place", true,
       [&](const fs::path& file) {
         // The copy is damaged under another name and then renamed over the original, so the path
         // leads to a different inode whose contents were not written through the original name.
         const fs::path copy = file.string() + ".copy";
         WriteFile(copy, ReadFile(file));
         overwrite(copy);
         fs::rename(copy, file);
       }},
      {"pages overwritten after a process ended without closing", false, overwrite},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    const fs::path file = dir.path() / "cloud.sqlite3";
    const fs::path stamp = dir.path() / "cloud.sqlite3-checked";
    MakeDatabase(dir.path());
    ASSERT_TRUE(fs::exists(stamp)) << "a clean close stamps the file";
    {
      // The stamp has to go as soon as the file is opened, otherwise a process that dies later
      // would leave a stamp vouching for a file it had since changed. Leaving this block closes
      // the backend again, and that is the clean close the first three cases follow.
      auto b = OpenOrDie(TestOptions(dir.path()));
      ASSERT_TRUE(b);
      EXPECT_FALSE(fs::exists(stamp)) << "an open file carries no stamp";
    }
    if (!k.clean) {
      // The parent has no backend open at this point, so no SQLite connection is carried across
      // the fork. The child opens its own.
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        auto opened = Backend::Open(TestOptions(dir.path()));
        if (!std::holds_alternative<std::unique_ptr<Backend>>(opened)) _exit(3);
        Client c(*std::get<std::unique_ptr<Backend>>(opened));
        c.SignUp("ben@example.com");
        // _exit runs no destructors, so the backend's closing code does not run although the
        // sign-up has been written. Status 0 tells the parent that the child got this far, and 3
        // that it could not open the database.
        _exit(0);  // without closing anything
      }
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      // The child's open took the stamp away and nothing put it back, so the next open cannot
      // leave out the full check.
      ASSERT_FALSE(fs::exists(stamp));
    }
    k.damage(file);
    const std::string before = ReadFile(file);
    auto r = Backend::Open(TestOptions(dir.path()));
    ASSERT_TRUE(std::holds_alternative<Status>(r));
    const Status& st = std::get<Status>(r);
    EXPECT_NE(st.message.find(file.string()), std::string::npos) << st.message;
    EXPECT_NE(st.message.find("damaged"), std::string::npos) << st.message;
    EXPECT_TRUE(ReadFile(file) == before) << "the file changed";
  }
}

TEST(DamagedDatabase, AnUncreatableDataDirectoryIsNamed) {
  TempDir dir;
  WriteFile(dir.path() / "plain-file", "x");
  // A directory cannot be made beneath a regular file, so creating the data directory fails
  // whatever the user's permissions are, even for root.
  auto r = Backend::Open(TestOptions(dir.path() / "plain-file" / "data"));
  ASSERT_TRUE(std::holds_alternative<Status>(r));
  EXPECT_NE(std::get<Status>(r).message.find("plain-file"), std::string::npos);
}

// A child process writes shortcuts as fast as it can and tells the parent
// over a pipe, after each write's reply, which one was acknowledged. The
// parent kills it mid-burst, then every acknowledged write must be there.
TEST(KilledWriter, NoAcknowledgedWriteIsLost) {
  // All three rounds share this directory, so from the second round on the child opens files that
  // a killed process left behind. The checks at the end cover the writes of all rounds together.
  TempDir dir;
  std::string uid;
  std::set<int> acked;
  int next = 0;
  for (int round = 0; round < 3; ++round) {
    // The rounds stop after 40, 190 and 340 acknowledgements, so the kill falls at different
    // points in the database's life.
    const int kill_after = 40 + round * 150;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Rounds up to an even number: 52 stays 52 and 53 becomes 54. An odd start would make the
    // first edit hit a document this round did not write.
    const int first = next + next % 2;  // even: odd ones edit the one before
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // With its own read end closed, the child gets an error or SIGPIPE when the parent is gone,
      // instead of filling the pipe and blocking for good.
      close(fds[0]);
      auto opened = Backend::Open(TestOptions(dir.path()));
      if (!std::holds_alternative<std::unique_ptr<Backend>>(opened)) _exit(3);
      auto& b = std::get<std::unique_ptr<Backend>>(opened);
      EventLog log;
      tools::CloudClient conn(*b, log.Sink());
      auto call = [&](const std::string& m, Json args, const std::string& token) {
        return conn.Call(Json{{"id", 1}, {"method", m}, {"args", std::move(args)}, {"token", token}});
      };
      // In the first round the account does not exist yet, so signing in fails and the account is
      // created. Later rounds sign in to the same account, which keeps the uid the same
      // throughout.
      Json s = call("auth.signIn", {{"email", "ana@example.com"}, {"password", "secret1"}}, "");
      if (!s["ok"].get<bool>()) s = call("auth.createUser", {{"email", "ana@example.com"}, {"password", "secret1"}}, "");
      if (!s["ok"].get<bool>()) _exit(4);
      const std::string u = s["value"]["uid"], token = s["value"]["refreshToken"];
      // The uid goes first, before any number. The parent reads exactly 28 bytes for it and then 4
      // bytes at a time, so a uid of another length would put the whole stream out of step.
      if (write(fds[1], u.data(), u.size()) != static_cast<ssize_t>(u.size())) _exit(5);
      // A live query as the board has, so every write also delivers a snapshot.
      call("store.listenQuery",
           {{"sub", 1}, {"collection", "links"}, {"where", {{"field", "id_user"}, {"op", "=="}, {"value", S(u)}}}},
           token);
      // The loop has no end of its own: the child leaves it through _exit on an error or by being
      // killed. It therefore does not reach the parent's code below.
      for (int i = first;; ++i) {
        Json r = call("store.set", {{"path", "links/k" + std::to_string(i)}, {"fields", Shortcut(u, "2026-01-01T00:00:00Z", std::to_string(i))}}, token);
        if (!r["ok"].get<bool>()) _exit(6);
        if (i % 2) {  // every other one is an edit of the one before (a merge)
          r = call("store.set", {{"path", "links/k" + std::to_string(i - 1)}, {"fields", {{"url", S("edited " + std::to_string(i - 1))}}}, {"merge", true}}, token);
          if (!r["ok"].get<bool>()) _exit(6);
        }
        // Sent only once the replies are in, so an odd number vouches for both its own document
        // and the edit of the one before. Pipe writes this small are atomic, so the parent does
        // not see half a number.
        int32_t n = i;
        if (write(fds[1], &n, sizeof n) != sizeof n) _exit(7);
        // Throws away the snapshots gathered so far, which would otherwise pile up in memory for
        // as long as the burst lasts.
        log.Take();
      }
    }
    // While the parent held a write end, read would not report end of file after the child's
    // death, and the loop that drains the pipe would hang.
    close(fds[1]);
    // A failed ASSERT returns from the test early. This guard then kills and reaps the child,
    // which would otherwise go on writing into a directory that is being removed.
    struct KillOnExit {
      pid_t pid;
      ~KillOnExit() {
        if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
      }
    } reaper{pid};
    char ubuf[28];
    ASSERT_EQ(read(fds[0], ubuf, sizeof ubuf), 28);
    uid.assign(ubuf, sizeof ubuf);
    int count = 0;
    int32_t n;
    // The count is tested before the read, so no acknowledgement is consumed without being
    // recorded once the target is reached.
    while (count < kill_after && read(fds[0], &n, sizeof n) == sizeof n) {
      acked.insert(n);
      next = std::max(next, n + 1);
      ++count;
    }
    ASSERT_EQ(count, kill_after) << "the writer stopped early";
    // SIGKILL cannot be caught, so the child gets no chance to flush or close anything.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // The child has been reaped and its pid may be given to another process, so the guard must not
    // signal it any more.
    reaper.pid = 0;
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer exited by itself with " << WEXITSTATUS(status);
    // Acknowledgements the child sent before it died count too.
    while (read(fds[0], &n, sizeof n) == sizeof n) {
      acked.insert(n);
      next = std::max(next, n + 1);
    }
    close(fds[0]);
    // If 50 was the last acknowledged, next is 51 and becomes 52 here. Number 51, which may be
    // half done, is not used again, so the acknowledged numbers of different rounds stay distinct.
    next += 1;  // the write in flight may or may not have landed
  }

  auto b = OpenOrDie(TestOptions(dir.path()));
  ASSERT_TRUE(b);
  Client c(*b);
  // Signing up with an existing address gives back the account's uid, so this also shows that the
  // account outlived the three kills.
  ASSERT_EQ(c.SignUp("ana@example.com"), uid);
  for (int i : acked) {
    Json r = c.Get("links/k" + std::to_string(i));
    ASSERT_TRUE(r["value"]["exists"].get<bool>()) << "acknowledged write " << i << " was lost";
    // The edits are merges that touch only the url, so the label holds its own number even when an
    // edit was in flight at the kill.
    EXPECT_EQ(r["value"]["fields"]["label"], S(std::to_string(i)));
    if (i % 2) EXPECT_EQ(c.Get("links/k" + std::to_string(i - 1))["value"]["fields"]["url"], S("edited " + std::to_string(i - 1)));
  }
  // At least 570 in total. The numbers do not repeat between rounds, so the set's size is the
  // number of acknowledgements.
  EXPECT_GE(acked.size(), 40u + 190u + 340u);
}

// ------------------------------------------------------- other processes

Options Watching(const fs::path& dir) {
  Options o = TestOptions(dir);
  o.watch_other_processes = true;
  return o;
}

// The event's kind and number are tested first because indexing a const Json with a missing key is
// not allowed, and only query snapshots are expected to hold docs. Pass the number of a query's
// subscription, not a document's.
bool HasDoc(const Json& e, int64_t sub, const std::string& id) {
  if (e["event"] != "snapshot" || e["sub"] != sub) return false;
  for (const Json& d : e["docs"])
    if (d["id"] == id) return true;
  return false;
}

// Arguments for a live query over one account's shortcuts, latest edit_date first. Other tests
// replace the collection or run the same query under another number.
Json LinksOf(int64_t sub, const std::string& uid) {
  return {{"sub", sub},
          {"collection", "links"},
          {"where", {{"field", "id_user"}, {"op", "=="}, {"value", S(uid)}}},
          {"orderBy", {{"field", "edit_date"}, {"direction", "desc"}}}};
}

// Two backends in one test process stand in for two processes: they share nothing here but the
// directory, so what one learns of the other comes through the files.
TEST(OtherProcess, TwoBackendsOnOneDirectorySeeEachOthersCommits) {
  TempDir dir;
  auto first = OpenOrDie(Watching(dir.path()));
  auto second = OpenOrDie(Watching(dir.path()));
  ASSERT_TRUE(first && second);
  Client a(*first), b(*second);
  const std::string uid = a.SignUp("ana@example.com");
  ASSERT_EQ(b.SignUp("ana@example.com"), uid);
  ASSERT_EQ(Code(a.Call("store.listenQuery", LinksOf(1, uid))), "");
  ASSERT_EQ(Code(b.Call("store.listenDoc", {{"sub", 2}, {"path", "users/" + uid}})), "");

  ASSERT_EQ(Code(b.Set("links/from-b", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  EXPECT_TRUE(a.log.WaitFor([](const Json& e) { return HasDoc(e, 1, "from-b"); }));
  ASSERT_EQ(Code(a.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  // value() gives false when the key is missing, so events without it are passed over instead of
  // failing.
  EXPECT_TRUE(b.log.WaitFor([](const Json& e) { return e["sub"] == 2 && e.value("exists", false); }));

  // A subscription cancelled in one process hears nothing of the other's writes.
  ASSERT_EQ(Code(a.Call("store.unlisten", {{"sub", 1}})), "");
  // Drops what came before the cancellation, so the loop at the end judges later events only.
  a.log.Take();
  ASSERT_EQ(Code(b.Set("links/later", Shortcut(uid, "2026-02-01T00:00:00Z"))), "");
  ASSERT_EQ(Code(b.Set("users/" + uid, {{"nombre", S("Bea")}})), "");
  EXPECT_TRUE(b.log.WaitFor([](const Json& e) { return e["sub"] == 2 && e.contains("fields") && e["fields"].value("nombre", Json()) == S("Bea"); }));
  // A new subscription gives this client an event to wait for after the other backend's writes. A
  // stray event for subscription 1 delivered before it would be in the log by then.
  ASSERT_EQ(Code(a.Call("store.listenDoc", {{"sub", 3}, {"path", "users/" + uid}})), "");
  EXPECT_TRUE(a.log.WaitFor([](const Json& e) { return e["sub"] == 3; }));
  for (const Json& e : a.log.Take()) EXPECT_NE(e["sub"], 1) << e.dump();
}

TEST(OtherProcess, WithoutAWatchTheBackendWarnsOnceAndServesItsOwnChanges) {
  struct Case {
    const char* name;
    bool refuse_watch;       // the system has no inotify watch to give
    bool notify_is_a_dir;    // cloud.notify cannot be opened
  };
  const Case cases[] = {
      {"watch refused", true, false},
      {"notify file unopenable", false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    // A directory under that name makes opening it as a file for writing fail, without depending
    // on permissions.
    if (k.notify_is_a_dir) fs::create_directories(dir.path() / "cloud.notify");
    int watch_calls = 0;
    Options o = Watching(dir.path());
    if (k.refuse_watch)
      o.add_watch = [&watch_calls](int, const fs::path&) {
        ++watch_calls;
        // ENOSPC is what inotify_add_watch reports when the user's limit on watches is reached, so
        // the backend sees the failure a busy system would give.
        errno = ENOSPC;
        return -1;
      };
    ::testing::internal::CaptureStderr();
    auto opened = Backend::Open(std::move(o));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The text after << is evaluated only when the assertion fails, so std::get<Status> is not
    // called on a variant that holds a backend.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Backend>>(opened)) << std::get<Status>(opened).message;
    auto& app = std::get<std::unique_ptr<Backend>>(opened);
    if (k.refuse_watch) EXPECT_EQ(watch_calls, 1);
    // One newline means one line of warning. The capture spans only the call to Open, so the
    // warning has to come while opening.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find((dir.path() / "cloud.notify").string()), std::string::npos) << err;

    Client board(*app);
    const std::string uid = board.SignUp("ana@example.com");
    ASSERT_EQ(Code(board.Call("store.listenQuery", LinksOf(1, uid))), "");
    ASSERT_EQ(Code(board.Set("links/mine", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
    EXPECT_TRUE(board.log.WaitFor([](const Json& e) { return HasDoc(e, 1, "mine"); }));
  }
}

// Runs the harness on `dir` with the given request lines; waits for it.
int RunHarness(const fs::path& dir, const std::vector<Json>& requests) {
  std::string cmd = "ORVANTI_DATA_DIR='" + dir.string() + "' " + ORVANTI_HARNESS + " >/dev/null 2>&1";
  FILE* p = popen(cmd.c_str(), "w");
  if (!p) return -1;
  for (const Json& r : requests) fprintf(p, "%s\n", r.dump().c_str());
  // Closing the pipe ends the harness's input, and pclose waits for it. The result is a wait
  // status, which is 0 only when the harness exited with 0, and -1 stands for a failure to start
  // or wait.
  return pclose(p);
}

TEST(OtherProcess, TheHarnessProcessWritesAndTheAppsSubscriptionHearsIt) {
  TempDir dir;
  auto app = OpenOrDie(Watching(dir.path()));
  ASSERT_TRUE(app);
  Client board(*app), helper(*app);
  const std::string uid = board.SignUp("ana@example.com");
  helper.SignUp("ana@example.com");  // a second session, used by the other process
  ASSERT_EQ(Code(board.Call("store.listenQuery", LinksOf(1, uid))), "");
  const Json set = {{"id", 1},
                    {"method", "store.set"},
                    {"args", {{"path", "links/elsewhere"}, {"fields", Shortcut(uid, "2026-03-03T00:00:00Z")}}},
                    {"token", helper.token}};
  ASSERT_EQ(RunHarness(dir.path(), {set}), 0);
  EXPECT_TRUE(board.log.WaitFor([](const Json& e) { return HasDoc(e, 1, "elsewhere"); }));
}

TEST(OtherProcess, APasswordResetByTheToolEndsTheAccountsSubscriptions) {
  TempDir dir;
  auto app = OpenOrDie(Watching(dir.path()));
  ASSERT_TRUE(app);
  Client board(*app);
  const std::string uid = board.SignUp("ana@example.com");
  ASSERT_EQ(Code(board.Call("store.listenQuery", LinksOf(1, uid))), "");
  ASSERT_EQ(Code(board.Call("auth.sendPasswordReset", {{"email", "ana@example.com"}})), "");
  std::string code;
  for (const auto& e : fs::directory_iterator(dir.path() / "outbox")) {
    std::smatch m;
    std::string text = ReadFile(e.path());
    // A smatch points into the string it searched, so the text is kept in a named variable while m
    // is read. Only one reset was asked for, so one message is expected to match.
    if (std::regex_search(text, m, std::regex("Reset code: ([A-Za-z0-9_-]+)"))) code = m[1].str();
  }
  ASSERT_FALSE(code.empty());
  std::string cmd = std::string(ORVANTI_RESET_TOOL) + " --data-dir '" + dir.path().string() + "' >/dev/null 2>&1";
  FILE* p = popen(cmd.c_str(), "w");
  ASSERT_TRUE(p);
  // The tool takes the code and the new password as two lines on its standard input. pclose below
  // ends that input and waits, so the reset is finished before the app's event is awaited.
  fputs((code + "\nbrand new password\n").c_str(), p);
  ASSERT_EQ(pclose(p), 0);
  EXPECT_TRUE(board.log.WaitFor([](const Json& e) {
    return e["event"] == "snapshotError" && e["sub"] == 1 && e["error"]["code"] == "permission-denied";
  }));
}

// A sign-out ends that session's live queries in every process that has
// them open, and only that session's.
TEST(OtherProcess, ASignOutEndsThatSessionsLiveQueriesInEveryProcess) {
  struct Case {
    const char* name;
    bool by_harness;  // signed out in a harness process, else in the second backend
  };
  for (const Case& k : {Case{"signed out in the harness process", true}, Case{"signed out in the other backend", false}}) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    auto first = OpenOrDie(Watching(dir.path()));
    auto second = OpenOrDie(Watching(dir.path()));
    ASSERT_TRUE(first && second);
    Client a(*first), b(*second), other(*first);
    const std::string uid = a.SignUp("ana@example.com");
    // This client does not sign in itself. The second backend accepts the token because sessions
    // are kept in the shared database, so subscriptions 1, 2 and 3 belong to one session and 4 to
    // another.
    b.token = a.token;                // the same session, open in the second process too
    other.SignUp("ana@example.com");  // another session of the account
    ASSERT_EQ(Code(a.Call("store.listenQuery", LinksOf(1, uid))), "");
    ASSERT_EQ(Code(a.Call("store.listenDoc", {{"sub", 2}, {"path", "users/" + uid}})), "");
    ASSERT_EQ(Code(b.Call("store.listenQuery", LinksOf(3, uid))), "");
    ASSERT_EQ(Code(other.Call("store.listenQuery", LinksOf(4, uid))), "");

    if (k.by_harness) {
      const Json sign_out = {{"id", 1}, {"method", "auth.signOut"}, {"args", Json::object()}, {"token", a.token}};
      ASSERT_EQ(RunHarness(dir.path(), {sign_out}), 0);
    } else {
      ASSERT_EQ(Code(b.Call("auth.signOut")), "");
    }
    // Makes a predicate for the event that ends a given subscription. The inner lambda copies the
    // number, since it is used after the outer call has returned.
    auto ended = [](int sub) {
      return [sub](const Json& e) {
        return e["event"] == "snapshotError" && e["sub"] == sub && e["error"]["code"] == "permission-denied";
      };
    };
    EXPECT_TRUE(a.log.WaitFor(ended(1)));
    EXPECT_TRUE(a.log.WaitFor(ended(2)));
    EXPECT_TRUE(b.log.WaitFor(ended(3)));
    // The account's other session keeps its live query.
    ASSERT_EQ(Code(other.Set("links/after", Shortcut(uid, "2026-04-04T00:00:00Z"))), "");
    EXPECT_TRUE(other.log.WaitFor([](const Json& e) { return HasDoc(e, 4, "after"); }));
    // The new snapshot shows that the other session's query still works, and this shows that it
    // was not told of an end either.
    for (const Json& e : other.log.Take()) EXPECT_NE(e["event"], "snapshotError") << e.dump();
  }
}

// Another process's commits, one at a time: which of the app's subscriptions
// hear of each, and that afterwards every one equals its query or document
// read afresh. Some writes go to the file directly, as no call could make
// them: an owner changed in place, a row replaced, a template changed.
TEST(OtherProcess, EachCommitReachesTheSubscriptionsItChangesAndLeavesEveryResultCurrent) {
  TempDir dir;
  const fs::path file = dir.path() / "cloud.sqlite3";
  auto app = OpenOrDie(Watching(dir.path()));
  // Opened without asking for a watch: this backend only makes the writes, and the one under test
  // has to learn of them from outside.
  auto elsewhere = OpenOrDie(TestOptions(dir.path()));
  ASSERT_TRUE(app && elsewhere);
  Client ana(*app), bea(*app), rounds(*app);
  Client ana2(*elsewhere), bea2(*elsewhere), rounds2(*elsewhere);
  const std::string a = ana.SignUp("ana@example.com"), b = bea.SignUp("bea@example.com");
  const std::string r = rounds.SignUp("rounds@example.com");
  ana2.SignUp("ana@example.com");
  bea2.SignUp("bea@example.com");
  rounds2.SignUp("rounds@example.com");
  for (const char* path : {"links/x", "links/y", "folders/f1", "folders/f2", "archivos/r1"})
    ASSERT_EQ(Code(ana2.Set(path, Shortcut(a, "2026-01-01T00:00:00Z", path))), "");
  ASSERT_EQ(Code(bea2.Set("links/b1", Shortcut(b, "2026-01-01T00:00:00Z"))), "");
  // The owner is NULL, so the template belongs to no account and can be heard of only through the
  // query on its collection.
  RunSql(file, "INSERT INTO documents VALUES('templates', 't1', NULL, '{\"name\":{\"stringValue\":\"one\"}}', 0)");

  const auto kind = [](int64_t sub, const char* collection, const std::string& uid) {
    Json q = LinksOf(sub, uid);
    q["collection"] = collection;
    return q;
  };
  const auto doc = [](int64_t sub, const std::string& path) { return Json{{"sub", sub}, {"path", path}}; };
  struct Sub {
    Client* c;
    int64_t sub;
    const char* method;
    Json args;
  };
  std::vector<Sub> subs = {
      {&ana, 1, "store.listenQuery", kind(1, "links", a)},
      {&ana, 2, "store.listenQuery", kind(2, "folders", a)},
      {&ana, 3, "store.listenQuery", kind(3, "archivos", a)},
      {&ana, 4, "store.listenDoc", doc(4, "users/" + a)},
      {&ana, 5, "store.listenDoc", doc(5, "links/x")},
      {&bea, 6, "store.listenQuery", kind(6, "links", b)},
      {&bea, 7, "store.listenDoc", doc(7, "users/" + b)},
      {&bea, 8, "store.listenQuery", Json{{"sub", 8}, {"collection", "templates"}}},
  };
  // The body of the snapshot each subscription holds (its last event).
  std::map<int64_t, Json> last;
  // Takes the event by value and removes its number, so snapshots of the same query under
  // different numbers compare equal when their contents do.
  const auto body = [](Json e) {
    e.erase("sub");
    return e;
  };
  for (Sub& s : subs) {
    ASSERT_EQ(Code(s.c->Call(s.method, s.args)), "") << s.sub;
    std::vector<Json> ev = s.c->log.Take();
    // Listening delivers the first snapshot before the call returns, so it can be taken without
    // waiting, and there must be exactly one.
    ASSERT_EQ(ev.size(), 1u) << s.sub;
    last[s.sub] = body(ev[0]);
  }
  ASSERT_EQ(Code(rounds.Call("store.listenDoc", doc(99, "users/" + r))), "");

  // After the write, a commit of a document only `rounds` listens to: once
  // its event is there, the notification round that told of both is under
  // way, and a call of the app's waits for the round to end.
  int round = 0;
  // Performs one write and returns the numbers of the subscriptions that heard of it, bringing
  // `last` up to date. The round's number is stored in the marker document, so an event left from
  // an earlier round cannot be mistaken for this one.
  const auto heard_after = [&](const std::function<void()>& write) {
    write();
    ++round;
    EXPECT_EQ(Code(rounds2.Set("users/" + r, {{"round", I(round)}})), "");
    EXPECT_TRUE(rounds.log.WaitFor([&](const Json& e) { return e["sub"] == 99 && e.contains("fields") && e["fields"].value("round", Json()) == I(round);
    }));
    ana.Get("users/" + a);
    rounds.log.Take();
    std::set<int64_t> heard;
    for (Client* c : {&ana, &bea})
      for (const Json& e : c->log.Take()) {
        const int64_t sub = e["sub"];
        heard.insert(sub);
        if (e["event"] == "snapshot")
          last[sub] = body(e);
        else
          last.erase(sub);  // ended
      }
    return heard;
  };
  const auto set = [](const std::string& path, const Json& fields) { return Json{{"path", path}, {"fields", fields}}; };
  struct Case {
    const char* name;
    std::function<void()> write;
    // The exact set: a subscription that hears nothing when it should and one that hears without
    // need both fail the case.
    std::set<int64_t> heard;
  };
  // The cases run in order on one database and build on each other. For instance links/x is
  // renamed by its owner before it is given to the other account, and subscription 5 ends at that
  // point.
  const std::vector<Case> cases = {
      {"a shortcut added", [&] { EXPECT_EQ(Code(ana2.Set("links/n1", Shortcut(a, "2026-02-01T00:00:00Z"))), ""); },
       {1}},
      {"a shortcut changed",
       [&] { EXPECT_EQ(Code(ana2.Set("links/x", {{"label", S("renamed")}}, true)), ""); }, {1, 5}},
      {"a folder deleted", [&] { EXPECT_EQ(Code(ana2.Call("store.delete", {{"path", "folders/f1"}})), ""); }, {2}},
      {"a batch over two collections",
       [&] {
         const Json writes = Json::array({set("links/n2", Shortcut(a, "2026-03-01T00:00:00Z")),
                                          set("archivos/r2", Shortcut(a, "2026-03-01T00:00:00Z"))});
         EXPECT_EQ(Code(ana2.Call("store.commit", {{"writes", writes}})), "");
       },
       {1, 3}},
      {"another account's shortcut added",
       [&] { EXPECT_EQ(Code(bea2.Set("links/b2", Shortcut(b, "2026-02-01T00:00:00Z"))), ""); }, {6}},
      {"the account's own document", [&] { EXPECT_EQ(Code(ana2.Set("users/" + a, {{"nombre", S("Ana")}})), ""); },
       {4}},
      {"a sign-in, no document", [&] { ana2.SignUp("ana@example.com"); }, {}},
      {"a shortcut's owner changed in place",
       [&] {
         // Changes the owner column and the id_user inside the JSON together, because the queries
         // filter on the field. The former owner's query must lose the row and the new owner's
         // must gain it.
         RunSql(file, ("UPDATE documents SET owner = '" + b + "', fields = json_set(fields, '$.id_user.stringValue', '" +
                       b + "') WHERE collection = 'links' AND id = 'x'")
                          .c_str());
       },
       {1, 5, 6}},  // 5 ends: its document is no longer ana's to read
      {"a shortcut replaced by another account's",
       [&] {
         // REPLACE deletes the old row and inserts a new one, and SQLite fires no delete triggers
         // for that unless recursive_triggers is on. The former owner's query must still hear that
         // the shortcut is gone.
         RunSql(file, ("INSERT OR REPLACE INTO documents SELECT collection, id, '" + b +
                       "', json_set(fields, '$.id_user.stringValue', '" + b +
                       "'), update_us FROM documents WHERE collection = 'links' AND id = 'y'")
                          .c_str());
       },
       {1, 6}},
      {"a template changed",
       [&] {
         RunSql(file, "UPDATE documents SET fields = '{\"name\":{\"stringValue\":\"two\"}}' WHERE id = 't1'");
       },
       {8}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(heard_after(k.write), k.heard);
    for (const Sub& s : subs) {
      // A subscription that has ended has no entry, and its document can no longer be read by that
      // client.
      if (!last.count(s.sub)) continue;
      Json fresh = s.args;
      // The numbers 101 to 108 collide neither with the subscriptions under test nor with the
      // marker's 99.
      fresh["sub"] = 100 + s.sub;
      ASSERT_EQ(Code(s.c->Call(s.method, fresh)), "");
      std::vector<Json> ev = s.c->log.Take();
      ASSERT_EQ(ev.size(), 1u);
      EXPECT_EQ(body(ev[0]), last[s.sub]) << "subscription " << s.sub << " fell behind";
      // Left open, the extra subscription would hear later writes and turn up in the next case's
      // set.
      ASSERT_EQ(Code(s.c->Call("store.unlisten", {{"sub", 100 + s.sub}})), "");
    }
  }
  EXPECT_FALSE(last.count(5)) << "the document taken over ended its subscription";
}

// ------------------------------------------------------------- migration

// The schema as version 2 of the program made it.
const char* const kVersion2Schema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE accounts(uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
                      created_us INTEGER NOT NULL);
CREATE TABLE sessions(token_hash BLOB PRIMARY KEY, uid TEXT NOT NULL, created_us INTEGER NOT NULL,
                      remembered INTEGER NOT NULL DEFAULT 0);
CREATE INDEX sessions_by_uid ON sessions(uid);
CREATE UNIQUE INDEX sessions_remembered ON sessions(remembered) WHERE remembered = 1;
CREATE TABLE sign_in_failures(email TEXT NOT NULL, at_us INTEGER NOT NULL);
CREATE INDEX sign_in_failures_by_email ON sign_in_failures(email, at_us);
CREATE TABLE reset_codes(code_hash BLOB PRIMARY KEY, uid TEXT NOT NULL, expires_us INTEGER NOT NULL);
CREATE TABLE documents(collection TEXT NOT NULL, id TEXT NOT NULL, owner TEXT, fields TEXT NOT NULL,
                       update_us INTEGER NOT NULL, PRIMARY KEY(collection, id));
CREATE INDEX documents_by_owner ON documents(collection, owner);
CREATE TABLE objects(path TEXT PRIMARY KEY, bytes BLOB NOT NULL, content_type TEXT NOT NULL,
                     generation INTEGER NOT NULL);
PRAGMA user_version = 2;
)sql";

// Serves both to copy the rows and to dump them. Tables that only the current version has are left
// out, so the dumps before and after the migration can be compared directly.
const char* const kVersion2Tables[] = {"meta", "accounts", "sessions", "sign_in_failures", "reset_codes", "documents",
                                       "objects"};

// Every row of the tables of version 2, in a stable order, as text.
std::string Version2Rows(const fs::path& file) {
  sqlite3* h = nullptr;
  // EXPECT is used because ASSERT cannot return from a function that yields a string. The file is
  // opened read-only so that dumping it does not alter it.
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  Db db(h);
  std::string out;
  for (const char* table : kVersion2Tables) {
    // Builds the column expression from the table's own definition: for meta it is quote(key) ||
    // ',' || quote(value). quote() writes NULL, text and blobs differently, so a value that
    // changed its type would show as well.
    Stmt cols(db.get(), std::string("SELECT group_concat('quote(' || name || ')', ' || '','' || ') FROM pragma_table_info('") +
                            table + "')");
    EXPECT_TRUE(cols.Row());
    // Sorting by the text itself makes the result independent of the order in which the rows are
    // stored.
    Stmt rows(db.get(), "SELECT " + std::string(cols.Text(0)) + " AS r FROM " + table + " ORDER BY r");
    out += std::string(table) + ":\n";
    while (rows.Row()) out += std::string(rows.Text(0)) + "\n";
  }
  return out;
}

// A database of version 2 that has been used (accounts, sessions, a few
// hundred shortcuts) is brought to the current version keeping every row,
// and from then on another process's writes reach the app's live queries,
// to documents that were there before the migration as well as new ones.
TEST(Migration, AVersion2DatabaseKeepsEveryRowAndOtherProcessesWritesReachTheApp) {
  // The first directory gets a database in the current version, made by the backend. The second
  // gets the old schema filled with its rows, so the migration runs on real data.
  TempDir used, dir;
  MakeDatabase(used.path());
  const fs::path file = dir.path() / "cloud.sqlite3";
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &h), SQLITE_OK);
    Db db(h);
    ASSERT_TRUE(db.Exec(kVersion2Schema)) << db.errmsg();
    ASSERT_TRUE(db.Exec(("ATTACH '" + (used.path() / "cloud.sqlite3").string() + "' AS used").c_str())) << db.errmsg();
    // SELECT * copies by position, so the columns of these tables must stand in the same order in
    // both versions. SQLite refuses the insert if their number differs.
    for (const char* table : kVersion2Tables)
      ASSERT_TRUE(db.Exec((std::string("INSERT INTO main.") + table + " SELECT * FROM used." + table).c_str()))
          << table << ": " << db.errmsg();
  }
  const std::string rows = Version2Rows(file);
  // Guards against comparing two dumps that are equal only because no shortcuts were copied.
  ASSERT_NE(rows.find("links"), std::string::npos);

  // The migration happens in this call. The connection that built the file was closed with the
  // block above.
  auto app = OpenOrDie(Watching(dir.path()));
  ASSERT_TRUE(app);
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    Db db(h);
    Stmt v(db.get(), "PRAGMA user_version");
    ASSERT_TRUE(v.Row());
    EXPECT_EQ(v.Int(0), 3);
    Stmt n(db.get(), "SELECT count(*) FROM document_changes");
    ASSERT_TRUE(n.Row());
    EXPECT_EQ(n.Int(0), 0) << "the counters start at nothing";
  }
  EXPECT_EQ(Version2Rows(file), rows);

  auto elsewhere = OpenOrDie(TestOptions(dir.path()));
  ASSERT_TRUE(elsewhere);
  Client board(*app), writer(*elsewhere);
  const std::string uid = board.SignUp("ana@example.com");
  ASSERT_FALSE(uid.empty()) << "the account's password still signs in";
  ASSERT_EQ(writer.SignUp("ana@example.com"), uid);
  ASSERT_EQ(Code(board.Call("store.listenQuery", LinksOf(1, uid))), "");
  ASSERT_EQ(board.log.Take().size(), 1u);
  ASSERT_EQ(Code(writer.Call("store.delete", {{"path", "links/d7"}})), "");
  ASSERT_EQ(Code(writer.Set("links/after", Shortcut(uid, "2027-01-01T00:00:00Z"))), "");
  // A single snapshot must show both changes. The deletion was committed first, so a snapshot that
  // has the new shortcut but still lists d7 means the deletion of an old document was missed.
  EXPECT_TRUE(board.log.WaitFor([](const Json& e) {
    if (!HasDoc(e, 1, "after")) return false;
    for (const Json& d : e["docs"])
      if (d["id"] == "d7") return false;
    return true;
  }));
}

}  // namespace
}  // namespace orvanti::cloud
