// The backend's one SQLite connection and the lock that guards it: opening
// (with the file checks, the schema check and the migrations), transactions,
// the data version and the poke that tells other processes of a commit.
// Schema and invariants: docs/backend-schema.md.
//
// Threads: `mu` is the backend's one lock. Everything that touches the
// connection holds it (REQUIRES(mu)); so does everything it guards in the
// layers above (subscriptions, event delivery). Open takes it itself.
//
// Errors are values. Start-up failures name the database file; errors of
// later calls (Error) never name a file.
#ifndef ORVANTI_CLOUD_DATABASE_H_
#define ORVANTI_CLOUD_DATABASE_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "cloud/errors.h"
#include "cloud/sqlite.h"
#include "cloud/thread_annotations.h"

namespace orvanti::cloud {

inline constexpr int kSchemaVersion = 3;

// The change counters of documents by (collection, owner), '' standing for
// documents without an owner. Every commit to documents moves the counters
// of the pairs it touched (triggers keep them, whoever writes).
using ChangeCounters = std::map<std::pair<std::string, std::string>, int64_t>;

// The data directory made private: created with mode 0700 when missing; an
// existing one must be a directory of this user, and it, the files in it and
// those of outbox/ lose every group and other permission (however and by
// whom they were made). Entries of other users and symbolic links are left
// as they are. Errors name the directory or file.
Status PrepareDataDir(const std::filesystem::path& dir);

// Non-copyable, non-movable.
class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The backend's one lock.
  Mutex mu;

  // Checks and opens `path` (creating it, private, when missing), checks
  // its schema and migrates it to kSchemaVersion. A file that cannot be used
  // is left untouched and the error names it. Call once, before any other
  // member.
  Status Open(const std::filesystem::path& path) EXCLUDES(mu);

  // Opens (creating, 0600) the file whose rewrite tells other processes of
  // a commit. Until it is open, Poke does nothing. Returns its descriptor,
  // or -1 with errno set.
  int OpenNotifyFile(const std::filesystem::path& path);

  sqlite3* get() const REQUIRES(mu) { return db_.get(); }
  const char* errmsg() const REQUIRES(mu) { return db_.errmsg(); }
  bool Exec(const char* sql) REQUIRES(mu) { return db_.Exec(sql); }

  // The statement `sql` prepared once and kept for the connection's life,
  // for a Stmt to use and leave reset (null when it cannot be prepared; the
  // connection's error message says why). For the writes of documents: the
  // triggers of the change counters make preparing them cost more than
  // running them. Only one Stmt may use a kept statement at a time.
  sqlite3_stmt* Kept(const std::string& sql) REQUIRES(mu);

  // internal: "<what> failed in the cloud database: <SQLite's message>";
  // when the disk is full, a message that says so.
  Status Error(const char* what) const REQUIRES(mu);

  // Set while a session's new token waits for a write to be stored
  // (sessions.h, DeferRotation).
  bool rotations_deferred GUARDED_BY(mu) = false;

  // PRAGMA data_version: changes when another connection committed.
  int64_t ReadDataVersion() REQUIRES(mu);

  // Reads every change counter into `*out`; false when they could not be
  // read.
  bool ReadChangeCounters(ChangeCounters* out) REQUIRES(mu);

  // Tells other processes on this data directory that a commit happened.
  void Poke();

 private:
  Status OpenDatabase() REQUIRES(mu);
  Status CheckSchemaVersion() REQUIRES(mu);
  int64_t SchemaVersion() REQUIRES(mu);
  Status Migrate() REQUIRES(mu);
  void CloseAndStamp();
  void FinalizeKept() REQUIRES(mu);

  std::filesystem::path path_;
  Db db_ GUARDED_BY(mu);
  std::map<std::string, sqlite3_stmt*> kept_ GUARDED_BY(mu);
  int notify_fd_ = -1;
  bool sound_ = false;  // opened and found sound: a clean close may stamp it
};

// One BEGIN IMMEDIATE ... COMMIT. The constructor begins (begun() tells
// whether it could); Commit commits; a transaction still open when the
// holder goes out of scope (an early return, or an exception such as a
// damaged row failing to parse) is rolled back, so the connection is never
// left inside a transaction that would block every later write.
// Made within a scope that holds the database's lock (the constructor
// requires it) and lives within it, so its members need not say so again.
// Non-copyable.
class Transaction {
 public:
  explicit Transaction(Database& db) REQUIRES(db.mu);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool begun() const { return begun_; }
  // Commits; on failure rolls back and answers internal.
  Status Commit();
  // Rolls back now, when still open.
  void Rollback();

 private:
  Database& db_;
  bool begun_ = false;
};

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_DATABASE_H_
