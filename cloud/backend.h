// The embedded cloud backend: accounts, documents, live queries, objects and
// access rules over one SQLite file in the app's data directory.
//
// The page talks to it with the envelopes of docs/bridge-protocol.md: the
// host's router parses each request and hands it to Connection::Handle
// (src/main/bridge/cloud_calls.h), for the app, the harness and the tests
// alike; snapshot events go to the connection's sink.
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
#include "cloud/options.h"

namespace orvanti::cloud {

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

  // Handles one call whose envelope the host's router parsed
  // (docs/bridge-protocol.md; src/main/bridge/cloud_calls.h hands it over)
  // and returns the reply envelope: `id` is echoed, `args` is an object,
  // `token` the session token the call carries (empty when none). Nothing is
  // parsed or rebuilt on the way in. Thread-safe; may block (scrypt on
  // sign-in, the database lock); meant for worker threads. Snapshot events
  // caused by this call are passed to the sink before Handle returns.
  // Concurrent calls run in no defined order: a caller that needs its writes
  // applied in the order sent must not overlap them (the router's arrival
  // lane does not).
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
