// The embedded cloud backend: accounts, documents, live queries, objects and
// access rules over one SQLite file in the app's data directory.
//
// The page talks to it with the envelopes of docs/bridge-protocol.md: the
// host (or the harness) hands each parsed request to Connection::Handle and
// returns the reply envelope; snapshot events go to the connection's sink.
// Schema and invariants: docs/backend-schema.md.
//
// Errors are values: nothing here throws across this interface.
#ifndef ORVANTI_CLOUD_BACKEND_H_
#define ORVANTI_CLOUD_BACKEND_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "cloud/errors.h"

namespace orvanti::cloud {

// Source of the template seed: the generated template documents (the text of
// template-documents.json: {documents, objects}, the fields in the stored
// value form) and preview bytes by file name. Either function may be empty or
// answer nullopt: then nothing is seeded and the next start tries again.
struct SeedSource {
  std::function<std::optional<std::string>()> documents;                    // text of template-documents.json
  std::function<std::optional<std::string>(std::string_view file)> preview;  // bytes of a preview picture
};

// A seed source reading `<dir>/template-documents.json` and `<dir>/previews/<file>`.
SeedSource SeedFromDirectory(std::filesystem::path dir);

// scrypt cost of new password hashes. The defaults cost 50-150 ms on a
// current desktop; tests may lower them. Existing hashes keep the parameters
// they were made with (the stored form names them).
struct ScryptParams {
  int log2_n = 15;  // N = 2^log2_n
  int r = 8;
  int p = 1;
};

struct Options {
  // Directory holding cloud.sqlite3 (+ -wal, -shm), cloud.notify and outbox/.
  // Created (mode 0700) when missing; Open refuses one of another user, and
  // removes group and other permissions from it and the files in it.
  std::filesystem::path data_dir;
  SeedSource seed;
  // Microseconds since the Unix epoch; defaults to the system clock.
  std::function<int64_t()> now_micros;
  // Fills the buffer with cryptographically strong random bytes; defaults to
  // OpenSSL's RAND_bytes. Must never fail (abort instead).
  std::function<void(uint8_t* out, size_t len)> random_bytes;
  ScryptParams scrypt;
  // Failed sign-ins for one address within `lockout_window_micros` after which
  // further sign-ins for it get auth/too-many-requests until the window passes.
  int max_failed_sign_ins = 5;
  int64_t lockout_window_micros = 60LL * 1000 * 1000;
  // Lifetime of a password-reset code.
  int64_t reset_code_lifetime_micros = 60LL * 60 * 1000 * 1000;
  // Watch the data directory for commits by other processes (inotify) and
  // push the resulting snapshots. Off only in tests that want no thread.
  bool watch_other_processes = true;
  // Adds the watch on `path` to the inotify instance `inotify_fd`; returns
  // the watch descriptor, or -1 with errno set. Defaults to
  // inotify_add_watch. When watching is impossible (no inotify, no watch
  // left), Open writes one warning line to stderr and the backend works
  // without noticing other processes' commits.
  std::function<int(int inotify_fd, const std::filesystem::path& path)> add_watch;
};

// Receives one event envelope (JSON text, see docs/bridge-protocol.md).
// May be called from any thread, but never concurrently for one backend and
// never after the owning Connection's destructor returned. It must not call
// back into the backend.
using EventSink = std::function<void(std::string event_json)>;

class Backend;

// One per page load (app) or per harness process. Owns its subscriptions.
// Non-copyable, non-movable. Must not outlive its Backend.
class Connection {
 public:
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Handles one request envelope (already-parsed JSON, see
  // docs/bridge-protocol.md) and returns the reply envelope (with "id"
  // echoed; null when the request had no integer id). Thread-safe; may block
  // (scrypt on sign-in, the database lock); meant for worker threads.
  // Snapshot events caused by this call are passed to the sink before
  // Handle returns. Concurrent calls run in no defined order: a caller that
  // needs its writes applied in the order sent must not overlap them.
  nlohmann::json Handle(const nlohmann::json& request);

  // The same for a request whose envelope the caller already parsed (the
  // host's router, docs/bridge-protocol.md): `id` is echoed in the reply,
  // `args` is an object, `token` the session token the call carries (empty
  // when none). Nothing is parsed or rebuilt on the way in.
  nlohmann::json Handle(int64_t id, const std::string& method, const nlohmann::json& args, const std::string& token);

  // Cancels its subscriptions; no event is delivered after it returns.
  ~Connection();

  struct Impl;

 private:
  friend class Backend;
  explicit Connection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Non-copyable, non-movable; one per process and data directory (several
// processes may open the same directory; their changes reach each other's
// subscriptions).
class Backend {
 public:
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  ~Backend();  // all Connections must be destroyed first

  // Opens (creating when missing) <data_dir>/cloud.sqlite3, migrates it to
  // the current schema, seeds the templates when they were never seeded.
  // A file that cannot be opened or is damaged is left untouched and gives an
  // error whose message names it.
  static std::variant<std::unique_ptr<Backend>, Status> Open(Options options);

  std::unique_ptr<Connection> Connect(EventSink sink);

  // Completes a password reset: checks the one-time code written to the
  // outbox, sets the new password (auth/weak-password below 6 characters) and
  // revokes every session of the account. On success `email` (if given)
  // receives the account's address. Errors: auth/invalid-action-code for an
  // unknown, used or expired code.
  Status CompletePasswordReset(std::string_view code, std::string_view new_password,
                               std::string* email = nullptr);

  // Where the database lives.
  const std::filesystem::path& database_path() const;

  struct Impl;

 private:
  explicit Backend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The data directory the app uses: $ORVANTI_DATA_DIR when set and non-empty,
// else $XDG_DATA_HOME/orvanti (when absolute), else ~/.local/share/orvanti
// with ~ from $HOME when absolute, else from the password database. Never
// relative to the working directory: with no home found it answers an empty
// path and, when `error` is given, sets it to the reason.
std::filesystem::path DefaultDataDir(std::string* error = nullptr);

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_BACKEND_H_
