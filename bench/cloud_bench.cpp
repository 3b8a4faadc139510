// The embedded backend's data path and costs, in process (Google Benchmark):
//
//   BM_WriteToOwnListener      store.set of a shortcut -> the snapshot of the
//                              user's shortcut query reaches the connection's sink
//   BM_WriteToReply            store.set -> its reply (committed, fsync'd)
//   BM_BatchWriteToReply       store.commit of 200 shortcuts (new ones, or
//                              the same 200 again) -> its reply; counters:0
//                              drops the triggers that keep the documents'
//                              change counters from the file first, to show
//                              what they cost
//   BM_OtherConnectionOnBigBoard
//                              a board of 5,000 shortcuts (three kinds, each
//                              a query for changes, and the user's document
//                              listened to): a shortcut added by another
//                              connection on the data directory -> the
//                              board's event (the notification round that
//                              re-runs what the commit can change)
//   BM_WriteToOtherProcess     store.set here -> the snapshot in a second
//                              process that opened the same data directory
//   BM_ShortcutQueryFirstSnapshot
//                              listenQuery of one user's links (1,000 of them
//                              among 100,000 documents of 100 users) -> its
//                              first snapshot, then unlisten
//   BM_OpenBackend             Backend::Open of a closed database of 100 to
//                              100,000 links, after a clean close and after
//                              a process that ended without closing
//   BM_SignIn / BM_VerifyPassword
//                              auth.signIn with the production scrypt cost,
//                              and the scrypt verification alone
//
// The data-path benchmarks take 200 samples each and report their median as
// the counter median_ms (besides Google Benchmark's own mean).
//
//   build/release/bin/cloud_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/backend.h"
#include "cloud/crypto.h"
#include "cloud/value.h"
#include "tools/cloud_client.h"

namespace {

using orvanti::cloud::Backend;
using orvanti::tools::CloudClient;
using orvanti::cloud::Options;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSamples = 200;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "orvanti-cloud-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) abort();
    path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::unique_ptr<Backend> OpenBackend(const fs::path& dir, bool watch, int log2_n = 4) {
  Options o;
  o.data_dir = dir;
  o.watch_other_processes = watch;
  o.scrypt.log2_n = log2_n;
  auto r = Backend::Open(std::move(o));
  if (auto* st = std::get_if<orvanti::cloud::Status>(&r)) {
    fprintf(stderr, "cloud_bench: %s\n", st->message.c_str());
    abort();
  }
  return std::move(std::get<std::unique_ptr<Backend>>(r));
}

// Through the app's own envelope parser and call dispatch.
Json Call(CloudClient& c, const std::string& method, Json args, const std::string& token) {
  static int64_t id = 0;
  Json req = {{"id", ++id}, {"method", method}, {"args", std::move(args)}};
  if (!token.empty()) req["token"] = token;
  return c.Call(req);
}

struct Session {
  std::string uid, token;
};

Session SignUp(CloudClient& c, const std::string& email) {
  Json r = Call(c, "auth.createUser", {{"email", email}, {"password", "bench password"}}, "");
  if (!r["ok"].get<bool>()) r = Call(c, "auth.signIn", {{"email", email}, {"password", "bench password"}}, "");
  if (!r["ok"].get<bool>()) abort();
  return {r["value"]["uid"], r["value"]["refreshToken"]};
}

Json S(const std::string& s) { return Json{{"stringValue", s}}; }

Json Shortcut(const std::string& uid, int i) {
  char date[40];
  snprintf(date, sizeof date, "2026-%02d-%02dT%02d:%02d:%02d.%03dZ", 1 + i % 12, 1 + i % 28, i % 24, i % 60,
           (i / 60) % 60, i % 1000);
  return Json{{"edit_date", {{"timestampValue", date}}},
              {"icon", S("")},
              {"id_folder", {{"integerValue", std::to_string(i % 12)}}},
              {"id_user", S(uid)},
              {"label", S("Shortcut " + std::to_string(i))},
              {"url", S("https://example.org/some/page/" + std::to_string(i))}};
}

Json LinksQuery(int64_t sub, const std::string& uid) {
  return {{"sub", sub},
          {"collection", "links"},
          {"where", {{"field", "id_user"}, {"op", "=="}, {"value", S(uid)}}},
          {"orderBy", {{"field", "edit_date"}, {"direction", "desc"}}}};
}

// A board's state: the user has `existing` links and a live query on them.
struct Board {
  TempDir dir;
  std::unique_ptr<Backend> backend;
  std::atomic<int64_t> notified_ns{0};
  std::atomic<int> events{0};
  std::unique_ptr<CloudClient> conn;
  Session s;

  explicit Board(int existing) {
    backend = OpenBackend(dir.path(), false);
    conn = std::make_unique<CloudClient>(*backend, [this](std::string) {
      notified_ns = Clock::now().time_since_epoch().count();
      ++events;
    });
    s = SignUp(*conn, "bench@example.com");
    for (int i = 0; i < existing; ++i) Call(*conn, "store.set", {{"path", "links/seed" + std::to_string(i)}, {"fields", Shortcut(s.uid, i)}}, s.token);
    Call(*conn, "store.listenQuery", LinksQuery(1, s.uid), s.token);
  }
};

void BM_WriteToOwnListener(benchmark::State& state) {
  Board b(20);
  std::vector<double> samples;
  int i = 0;
  for (auto _ : state) {
    int before = b.events;
    auto t0 = Clock::now();
    Json r = Call(*b.conn, "store.set", {{"path", "links/w" + std::to_string(i % 50)}, {"fields", Shortcut(b.s.uid, 1000 + i)}}, b.s.token);
    if (b.events == before || !r["ok"].get<bool>()) state.SkipWithError("no snapshot for the write");
    double ms = Ms(Clock::time_point(Clock::duration(b.notified_ns.load())) - t0);
    state.SetIterationTime(ms / 1000);
    samples.push_back(ms);
    ++i;
  }
  state.counters["median_ms"] = Median(samples);
}
BENCHMARK(BM_WriteToOwnListener)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WriteToReply(benchmark::State& state) {
  Board b(20);
  std::vector<double> samples;
  int i = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Json r = Call(*b.conn, "store.set", {{"path", "links/w" + std::to_string(i % 50)}, {"fields", Shortcut(b.s.uid, 1000 + i)}}, b.s.token);
    double ms = Ms(Clock::now() - t0);
    if (!r["ok"].get<bool>()) state.SkipWithError("write failed");
    state.SetIterationTime(ms / 1000);
    samples.push_back(ms);
    ++i;
  }
  state.counters["median_ms"] = Median(samples);
}
BENCHMARK(BM_WriteToReply)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BatchWriteToReply(benchmark::State& state) {
  const bool rewrite = state.range(0) != 0;
  const bool counters = state.range(1) != 0;
  Board b(20);
  if (!counters) {
    sqlite3* db = nullptr;
    sqlite3_open((b.dir.path() / "cloud.sqlite3").c_str(), &db);
    for (const char* t : {"insert", "replace", "update", "move", "delete"})
      if (sqlite3_exec(db, ("DROP TRIGGER document_changes_" + std::string(t)).c_str(), nullptr, nullptr, nullptr) !=
          SQLITE_OK)
        abort();
    sqlite3_close(db);
  }
  std::vector<double> samples;
  int i = 0;
  for (auto _ : state) {
    Json writes = Json::array();
    for (int k = 0; k < 200; ++k) {
      const int n = rewrite ? k : i * 200 + k;
      writes.push_back({{"path", "folders/b" + std::to_string(n)}, {"fields", Shortcut(b.s.uid, i * 200 + k)}});
    }
    auto t0 = Clock::now();
    Json r = Call(*b.conn, "store.commit", {{"writes", std::move(writes)}}, b.s.token);
    double ms = Ms(Clock::now() - t0);
    if (!r["ok"].get<bool>()) state.SkipWithError("commit failed");
    state.SetIterationTime(ms / 1000);
    samples.push_back(ms);
    ++i;
  }
  state.counters["median_ms"] = Median(samples);
}
BENCHMARK(BM_BatchWriteToReply)
    ->ArgNames({"rewrite", "counters"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_OtherConnectionOnBigBoard(benchmark::State& state) {
  TempDir dir;
  auto app = OpenBackend(dir.path(), true);
  auto writer = OpenBackend(dir.path(), false);
  std::atomic<int64_t> notified_ns{0};
  std::atomic<int> events{0};
  CloudClient board(*app, [&](std::string) {
    notified_ns = Clock::now().time_since_epoch().count();
    ++events;
  });
  CloudClient other(*writer, [](std::string) {});
  const Session s = SignUp(board, "bench@example.com");
  const Session w = SignUp(other, "bench@example.com");
  const char* const kinds[] = {"links", "folders", "archivos"};
  for (int k = 0; k < 3; ++k)
    for (int done = 0; done < 5000 / 3;) {
      Json writes = Json::array();
      for (int n = 0; n < 200 && done < 5000 / 3; ++n, ++done)
        writes.push_back({{"path", std::string(kinds[k]) + "/s" + std::to_string(done)}, {"fields", Shortcut(s.uid, done)}});
      if (!Call(other, "store.commit", {{"writes", std::move(writes)}}, w.token)["ok"].get<bool>()) abort();
    }
  Call(board, "store.listenDoc", {{"sub", 10}, {"path", "users/" + s.uid}}, s.token);
  for (int k = 0; k < 3; ++k) {
    Json q = LinksQuery(1 + k, s.uid);
    q["collection"] = kinds[k];
    q["changes"] = true;
    Call(board, "store.listenQuery", q, s.token);
  }
  std::vector<double> samples;
  int i = 0;
  for (auto _ : state) {
    const int before = events;
    auto t0 = Clock::now();
    Call(other, "store.set", {{"path", "folders/added" + std::to_string(i)}, {"fields", Shortcut(s.uid, 9000 + i)}}, w.token);
    while (events == before) std::this_thread::sleep_for(std::chrono::microseconds(50));
    double ms = Ms(Clock::time_point(Clock::duration(notified_ns.load())) - t0);
    state.SetIterationTime(ms / 1000);
    samples.push_back(ms);
    // Deleted again, and its round over, before the next sample.
    const int added = events;
    Call(other, "store.delete", {{"path", "folders/added" + std::to_string(i)}}, w.token);
    while (events == added) std::this_thread::sleep_for(std::chrono::microseconds(50));
    ++i;
  }
  state.counters["median_ms"] = Median(samples);
}
BENCHMARK(BM_OtherConnectionOnBigBoard)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// The second process opens the data directory, listens to the user's links
// and writes one byte to a pipe per snapshot it receives.
void BM_WriteToOtherProcess(benchmark::State& state) {
  Board b(20);
  int pipefd[2];
  if (pipe(pipefd) != 0) abort();
  pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    auto other = OpenBackend(b.dir.path(), true);
    int fd = pipefd[1];
    auto conn = std::make_unique<CloudClient>(*other, [fd](std::string) {
      char x = 1;
      if (write(fd, &x, 1) != 1) _exit(1);
    });
    Call(*conn, "store.listenQuery", LinksQuery(1, b.s.uid), b.s.token);  // first snapshot: "ready"
    pause();
    _exit(0);
  }
  close(pipefd[1]);
  char x;
  if (read(pipefd[0], &x, 1) != 1) abort();
  std::vector<double> samples;
  int i = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Json r = Call(*b.conn, "store.set", {{"path", "links/w" + std::to_string(i % 50)}, {"fields", Shortcut(b.s.uid, 1000 + i)}}, b.s.token);
    if (!r["ok"].get<bool>() || read(pipefd[0], &x, 1) != 1) {
      state.SkipWithError("the other process heard nothing");
      break;
    }
    double ms = Ms(Clock::now() - t0);
    state.SetIterationTime(ms / 1000);
    samples.push_back(ms);
    ++i;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(pipefd[0]);
  state.counters["median_ms"] = Median(samples);
}
BENCHMARK(BM_WriteToOtherProcess)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMillisecond);

// `users` x `per_user` links, the `target_at`th user's owned by `target`:
// the documents go in with one transaction of plain inserts in the stored
// form (the same form the backend writes), so setting up does not take
// 100,000 durable commits.
void InsertLinks(const fs::path& dir, int users, int per_user, int target_at, const std::string& target) {
  sqlite3* db = nullptr;
  sqlite3_open((dir / "cloud.sqlite3").c_str(), &db);
  sqlite3_busy_timeout(db, 10000);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO documents(collection, id, owner, fields, update_us) VALUES('links', ?1, ?2, ?3, 0)",
                     -1, &st, nullptr);
  for (int u = 0; u < users; ++u) {
    std::string uid = u == target_at ? target : "user" + std::to_string(u) + std::string(28 - 4 - std::to_string(u).size(), 'x');
    for (int i = 0; i < per_user; ++i) {
      Json canon;
      orvanti::cloud::CanonicalizeFields(Shortcut(uid, u * per_user + i), "", &canon);
      std::string id = "d" + std::to_string(u) + "_" + std::to_string(i);
      std::string text = canon.dump();
      sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, uid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, text.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE) abort();
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// 100 users x 1,000 links each.
struct BigStore {
  TempDir dir;
  std::unique_ptr<Backend> backend;
  std::unique_ptr<CloudClient> conn;
  std::atomic<int> events{0};
  std::atomic<size_t> last_size{0};
  Session target;

  BigStore() {
    backend = OpenBackend(dir.path(), false);
    conn = std::make_unique<CloudClient>(*backend, [this](std::string e) {
      last_size = e.size();
      ++events;
    });
    target = SignUp(*conn, "target@example.com");
    InsertLinks(dir.path(), 100, 1000, 42, target.uid);
  }
};

void BM_ShortcutQueryFirstSnapshot(benchmark::State& state) {
  static BigStore* big = new BigStore();  // built once, for every repetition
  std::vector<double> samples;
  int64_t sub = 100;
  for (auto _ : state) {
    int before = big->events;
    auto t0 = Clock::now();
    Json r = Call(*big->conn, "store.listenQuery", LinksQuery(++sub, big->target.uid), big->target.token);
    double ms = Ms(Clock::now() - t0);
    if (!r["ok"].get<bool>() || big->events != before + 1) state.SkipWithError("no first snapshot");
    Call(*big->conn, "store.unlisten", {{"sub", sub}}, big->target.token);
    state.SetIterationTime(ms / 1000);
    samples.push_back(ms);
  }
  state.counters["median_ms"] = Median(samples);
  state.counters["snapshot_bytes"] = static_cast<double>(big->last_size);
}
BENCHMARK(BM_ShortcutQueryFirstSnapshot)->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMillisecond);

// Backend::Open of a closed database of range(0) links (100 users):
// range(1) 0 after a clean close (the page check left out), 1 after a
// process that ended without closing (every page checked).
void BM_OpenBackend(benchmark::State& state) {
  const int links = static_cast<int>(state.range(0));
  const bool unclean = state.range(1) != 0;
  TempDir dir;
  {
    auto b = OpenBackend(dir.path(), false);
    auto conn = std::make_unique<CloudClient>(*b, nullptr);
    InsertLinks(dir.path(), 100, links / 100, 0, SignUp(*conn, "owner@example.com").uid);
  }
  const fs::path stamp = dir.path() / "cloud.sqlite3-checked";
  std::vector<double> samples;
  for (auto _ : state) {
    if (unclean) fs::remove(stamp);
    auto t0 = Clock::now();
    auto b = OpenBackend(dir.path(), true);
    double ms = Ms(Clock::now() - t0);
    state.SetIterationTime(ms / 1000);
    samples.push_back(ms);
  }
  state.counters["median_ms"] = Median(samples);
  state.counters["file_mib"] = static_cast<double>(fs::file_size(dir.path() / "cloud.sqlite3")) / (1 << 20);
}
BENCHMARK(BM_OpenBackend)
    ->ArgsProduct({{100, 10000, 100000}, {0, 1}})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Sign-in with the production cost (Options' default scrypt parameters).
void BM_SignIn(benchmark::State& state) {
  TempDir dir;
  const int log2_n = Options().scrypt.log2_n;
  auto b = OpenBackend(dir.path(), false, log2_n);
  auto conn = std::make_unique<CloudClient>(*b, nullptr);
  SignUp(*conn, "bench@example.com");
  std::vector<double> samples;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Json r = Call(*conn, "auth.signIn", {{"email", "bench@example.com"}, {"password", "bench password"}}, "");
    double ms = Ms(Clock::now() - t0);
    if (!r["ok"].get<bool>()) state.SkipWithError("sign-in failed");
    state.SetIterationTime(ms / 1000);
    samples.push_back(ms);
  }
  state.counters["median_ms"] = Median(samples);
  state.counters["log2_n"] = log2_n;
}
BENCHMARK(BM_SignIn)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_VerifyPassword(benchmark::State& state) {
  const orvanti::cloud::ScryptParams params;  // production defaults
  std::string stored = orvanti::cloud::HashPassword("bench password", params, orvanti::cloud::SystemRandomBytes);
  for (auto _ : state) {
    if (orvanti::cloud::VerifyPassword("bench password", stored) != orvanti::cloud::PasswordCheck::kMatch)
      state.SkipWithError("verification failed");
  }
  state.counters["log2_n"] = params.log2_n;
}
BENCHMARK(BM_VerifyPassword)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
