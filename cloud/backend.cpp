// The embedded backend: opening it, connecting pages to it, and the
// lifetimes of its parts. The work is done in layers, each in its own file
// and each using only those below it (docs/architecture.md lists them; the
// layer_check test holds the includes to the list).
//
// Locking: Database::mu is the one lock. It guards the connection, the
// subscription tables and event delivery (thread_annotations.h); scrypt runs
// without it.
#include "cloud/backend.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "cloud/accounts.h"
#include "cloud/crypto.h"
#include "cloud/database.h"
#include "cloud/dispatch.h"
#include "cloud/documents.h"
#include "cloud/live.h"
#include "cloud/objects.h"
#include "cloud/seed.h"
#include "cloud/watcher.h"

namespace orvanti::cloud {
namespace fs = std::filesystem;

namespace {

int64_t SystemNowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Members are destroyed in reverse: the watcher's thread is joined first,
// while everything its callback reaches still exists.
struct Backend::Impl {
  explicit Impl(Options o)
      : opt(std::move(o)),
        db_path(opt.data_dir / "cloud.sqlite3"),
        notify_path(opt.data_dir / "cloud.notify"),
        outbox_dir(opt.data_dir / "outbox"),
        accounts(db, live, opt, outbox_dir),
        documents(db, live, opt.now_micros),
        objects(db, live) {}

  Options opt;
  fs::path db_path;
  fs::path notify_path;
  fs::path outbox_dir;

  Database db;
  LiveQueries live;
  Accounts accounts;
  Documents documents;
  Objects objects;
  Services services{db, accounts, documents, objects};
  ChangeWatcher watcher;
};

struct Connection::Impl {
  Impl(Backend::Impl* b, EventSink sink) : backend(b), listener(std::move(sink)) {}
  ~Impl() {
    MutexLock lock(backend->db.mu);
    backend->live.Remove(backend->db, &listener);
    backend->live.Subs(backend->db, &listener).clear();
  }
  Backend::Impl* backend;
  Listener listener;
};

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::~Connection() = default;

Json Connection::Handle(int64_t id, const std::string& method, const Json& args, const std::string& token) {
  return Dispatch(impl_->backend->services, &impl_->listener, id, method, args, token);
}

std::variant<std::unique_ptr<Backend>, Status> Backend::Open(Options options) {
  if (!options.now_micros) options.now_micros = SystemNowMicros;
  if (!options.random_bytes) options.random_bytes = SystemRandomBytes;
  if (options.data_dir.empty())
    return Status::Error("invalid-argument", "No data directory was given for the cloud database.");
  if (Status st = PrepareDataDir(options.data_dir); !st.ok()) return st;
  auto impl = std::make_unique<Impl>(std::move(options));
  Status st = impl->db.Open(impl->db_path);
  if (!st.ok()) return st;
  {
    MutexLock lock(impl->db.mu);
    // A seed that fails is tried again at the next start.
    if (Status seeded = Seed(impl->db, impl->live, impl->opt.seed, impl->opt.now_micros); !seeded.ok())
      fprintf(stderr, "orvanti-cloud: seeding the templates: %s\n", seeded.message.c_str());
    impl->live.NoteCurrent(impl->db);
  }
  int notify_fd = impl->db.OpenNotifyFile(impl->notify_path);
  if (impl->opt.watch_other_processes) {
    Impl* raw = impl.get();
    impl->watcher.Start(notify_fd, impl->notify_path, impl->opt.add_watch, [raw] {
      MutexLock lock(raw->db.mu);
      raw->live.OtherProcessCommitted(raw->db);
    });
  }
  return std::unique_ptr<Backend>(new Backend(std::move(impl)));
}

Backend::Backend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Backend::~Backend() = default;

const fs::path& Backend::database_path() const { return impl_->db_path; }

std::unique_ptr<Connection> Backend::Connect(EventSink sink) {
  auto c = std::make_unique<Connection::Impl>(impl_.get(), std::move(sink));
  {
    MutexLock lock(impl_->db.mu);
    impl_->live.Add(impl_->db, &c->listener);
  }
  return std::unique_ptr<Connection>(new Connection(std::move(c)));
}

Status Backend::CompletePasswordReset(std::string_view code, std::string_view new_password, std::string* email) {
  return impl_->accounts.CompletePasswordReset(code, new_password, email);
}

fs::path DefaultDataDir(std::string* error) {
  const char* d = getenv("ORVANTI_DATA_DIR");
  if (d && *d) return d;
  // Relative values are ignored, as the XDG base directory rules say: the
  // data would otherwise follow the working directory.
  const char* x = getenv("XDG_DATA_HOME");
  if (x && *x == '/') return fs::path(x) / "orvanti";
  std::string home;
  if (const char* h = getenv("HOME"); h && *h == '/') {
    home = h;
  } else {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw;
    passwd* found = nullptr;
    while (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
      buf.resize(buf.size() * 2);
    if (found && found->pw_dir && found->pw_dir[0] == '/') home = found->pw_dir;
  }
  if (home.empty()) {
    if (error)
      *error = "no home directory: HOME is not set (or not an absolute path) and the password database names "
               "none for this user; set HOME or ORVANTI_DATA_DIR";
    return {};
  }
  return fs::path(home) / ".local/share/orvanti";
}

}  // namespace orvanti::cloud
