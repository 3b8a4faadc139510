// Opening, checking and migrating the cloud database; transactions.
#include "cloud/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace orvanti::cloud {
namespace fs = std::filesystem;

namespace {

const char* const kSchemaV1 = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE accounts(
  uid TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_us INTEGER NOT NULL);
CREATE TABLE sessions(
  token_hash BLOB PRIMARY KEY,
  uid TEXT NOT NULL,
  created_us INTEGER NOT NULL);
CREATE INDEX sessions_by_uid ON sessions(uid);
CREATE TABLE sign_in_failures(email TEXT NOT NULL, at_us INTEGER NOT NULL);
CREATE INDEX sign_in_failures_by_email ON sign_in_failures(email, at_us);
CREATE TABLE reset_codes(
  code_hash BLOB PRIMARY KEY,
  uid TEXT NOT NULL,
  expires_us INTEGER NOT NULL);
CREATE TABLE documents(
  collection TEXT NOT NULL,
  id TEXT NOT NULL,
  owner TEXT,
  fields TEXT NOT NULL,
  update_us INTEGER NOT NULL,
  PRIMARY KEY(collection, id));
CREATE INDEX documents_by_owner ON documents(collection, owner);
CREATE TABLE objects(
  path TEXT PRIMARY KEY,
  bytes BLOB NOT NULL,
  content_type TEXT NOT NULL,
  generation INTEGER NOT NULL);
)sql";

// Version 2: the session the app resumes at its next start (at most one per
// data directory). Revoking the session (sign-out, a password reset) deletes
// the row and so forgets it.
const char* const kSchemaV2Step = R"sql(
ALTER TABLE sessions ADD COLUMN remembered INTEGER NOT NULL DEFAULT 0;
CREATE UNIQUE INDEX sessions_remembered ON sessions(remembered) WHERE remembered = 1;
)sql";

// Version 3: a change counter per (collection, owner) of `documents`, moved
// by triggers, so that every commit to documents by any connection moves the
// counters of the pairs it touched. A process that notices another's commit
// re-runs only the subscriptions those pairs can affect (cloud/live.h). A
// document without an owner counts under ''. An INSERT OR REPLACE, and an
// UPDATE OR REPLACE onto another row's key, delete the row they displace
// without firing the delete trigger (recursive triggers are off), so the
// BEFORE triggers count that row first. Counting a pair more than once is
// harmless: only whether a counter moved is read.
const char* const kSchemaV3Step = R"sql(
CREATE TABLE document_changes(
  collection TEXT NOT NULL,
  owner TEXT NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY(collection, owner)) WITHOUT ROWID;
CREATE TRIGGER document_changes_insert AFTER INSERT ON documents BEGIN
  INSERT INTO document_changes VALUES(new.collection, ifnull(new.owner, ''), 1)
    ON CONFLICT(collection, owner) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER document_changes_replace BEFORE INSERT ON documents BEGIN
  INSERT INTO document_changes SELECT collection, ifnull(owner, ''), 1 FROM documents
    WHERE collection = new.collection AND id = new.id
    ON CONFLICT(collection, owner) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER document_changes_update AFTER UPDATE ON documents BEGIN
  INSERT INTO document_changes VALUES(old.collection, ifnull(old.owner, ''), 1)
    ON CONFLICT(collection, owner) DO UPDATE SET n = n + 1;
  INSERT INTO document_changes SELECT new.collection, ifnull(new.owner, ''), 1
    WHERE new.collection IS NOT old.collection OR new.owner IS NOT old.owner
    ON CONFLICT(collection, owner) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER document_changes_move BEFORE UPDATE OF collection, id ON documents BEGIN
  INSERT INTO document_changes SELECT collection, ifnull(owner, ''), 1 FROM documents
    WHERE collection = new.collection AND id = new.id AND (new.collection IS NOT old.collection OR new.id IS NOT old.id)
    ON CONFLICT(collection, owner) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER document_changes_delete AFTER DELETE ON documents BEGIN
  INSERT INTO document_changes VALUES(old.collection, ifnull(old.owner, ''), 1)
    ON CONFLICT(collection, owner) DO UPDATE SET n = n + 1;
END;
)sql";

// Why the database at `path`, and `which` file of it (the database or its
// log), cannot be written, or empty when it can (or does not exist yet).
// Checked before SQLite opens it: SQLite would open a write-protected file
// read-only without a word and fail every write later.
std::string NotWritable(const fs::path& path) {
  if (access(path.c_str(), F_OK) != 0) return {};
  if (access(path.c_str(), R_OK | W_OK) == 0) return {};
  return strerror(errno);
}

// Reads the SQLite header of an existing file and refuses one that is not a
// database or cannot be written. A file shorter than its header says, or not
// a whole number of pages, may be whole once its write-ahead log is read (a
// checkpoint that ran out of disk space leaves it so): that is only noted in
// `size_doubt`, for the caller to report should SQLite find the file damaged.
Status CheckDatabaseFile(const fs::path& path, std::string* size_doubt) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Status::Ok();  // created below
  if (!S_ISREG(st.st_mode))
    return Status::Error("failed-precondition", "The cloud database " + path.string() + " is not a regular file.");
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path file = path.string() + suffix;
    std::string why = NotWritable(file);
    if (!why.empty())
      return Status::Error("failed-precondition", "The cloud database " + path.string() + " cannot be used (" +
                                                      (*suffix ? file.filename().string() + " " : std::string()) +
                                                      "cannot be written: " + why + "). It was left untouched.");
  }
  if (st.st_size == 0) return Status::Ok();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return Status::Error("failed-precondition",
                         "The cloud database " + path.string() + " cannot be opened: " + strerror(errno) + ".");
  unsigned char h[100];
  ssize_t n = pread(fd, h, sizeof h, 0);
  close(fd);
  auto damaged = [&](const std::string& why) {
    return Status::Error("data-loss", "The cloud database " + path.string() + " is damaged (" + why +
                                          "). It was left untouched; move it away or restore a backup.");
  };
  if (n < 100 || memcmp(h, "SQLite format 3", 16) != 0) return damaged("not an SQLite database");
  uint32_t page_size = (uint32_t{h[16]} << 8) | h[17];
  if (page_size == 1) page_size = 65536;
  if (page_size < 512 || (page_size & (page_size - 1))) return damaged("bad page size");
  uint32_t pages = (uint32_t{h[28]} << 24) | (uint32_t{h[29]} << 16) | (uint32_t{h[30]} << 8) | h[31];
  uint32_t change = (uint32_t{h[24]} << 24) | (uint32_t{h[25]} << 16) | (uint32_t{h[26]} << 8) | h[27];
  uint32_t valid_for = (uint32_t{h[92]} << 24) | (uint32_t{h[93]} << 16) | (uint32_t{h[94]} << 8) | h[95];
  if (st.st_size % page_size != 0)
    *size_doubt = "its size is not a whole number of pages";
  else if (change == valid_for && static_cast<uint64_t>(st.st_size) < uint64_t{pages} * page_size)
    *size_doubt = "shorter than its header says; truncated";
  return Status::Ok();
}

// The check of every page (PRAGMA quick_check) is skipped at open when the
// file is exactly as the last process that closed it cleanly left it, after
// that process found it sound: <db>-checked then holds the file's identity
// (device, inode, size, modification and change times; the change time
// moves with every write and cannot be set back). Opening consumes the
// stamp, so a process that ends without closing (killed, crashed) leaves
// none, and a file written since, replaced, or with a log still to apply
// does not match: those are checked as before, before anything is written.
fs::path StampPath(const fs::path& db) { return db.string() + "-checked"; }

std::string FileIdentity(const fs::path& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) + "\n";
}

bool LogPending(const fs::path& db) {
  struct stat st;
  return stat((db.string() + "-wal").c_str(), &st) == 0 && st.st_size > 0;
}

// The stamp's text, removed from the disk; empty when there was none.
std::string TakeStamp(const fs::path& db) {
  const fs::path stamp = StampPath(db);
  std::string text;
  int fd = open(stamp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) text.assign(buf, static_cast<size_t>(n));
    close(fd);
  }
  unlink(stamp.c_str());
  return text;
}

void WriteStamp(const fs::path& db, const std::string& identity) {
  const fs::path stamp = StampPath(db);
  const std::string tmp = stamp.string() + ".tmp" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const bool written = write(fd, identity.data(), identity.size()) == static_cast<ssize_t>(identity.size());
  close(fd);
  if (!written || rename(tmp.c_str(), stamp.c_str()) != 0) unlink(tmp.c_str());
}

}  // namespace

// The data directory made private: created with mode 0700 when missing; an
// existing one must be a directory of this user, and it, the files in it and
// those of outbox/ lose every group and other permission (however and by
// whom they were made). Entries of other users and symbolic links are left
// as they are.
Status PrepareDataDir(const fs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Status::Error("failed-precondition",
                         "Cannot create the data directory " + dir.string() + ": " + strerror(errno) + ".");
  struct stat st;
  if (stat(dir.c_str(), &st) != 0)
    return Status::Error("failed-precondition",
                         "Cannot create the data directory " + dir.string() + ": " + strerror(errno) + ".");
  if (!S_ISDIR(st.st_mode))
    return Status::Error("failed-precondition", "The data directory " + dir.string() + " is not a directory.");
  if (st.st_uid != geteuid())
    return Status::Error("failed-precondition", "The data directory " + dir.string() +
                                                    " belongs to another user. It was left untouched.");
  auto make_private = [](const fs::path& p, const struct stat& s) {
    const mode_t keep = S_ISDIR(s.st_mode) ? 0700 : 0600;
    if ((s.st_mode & 07777 & ~keep) == 0) return true;
    return chmod(p.c_str(), s.st_mode & keep) == 0;
  };
  if (!make_private(dir, st))
    return Status::Error("failed-precondition", "The data directory " + dir.string() +
                                                    " cannot be made private: " + strerror(errno) + ".");
  for (const fs::path& d : {dir, dir / "outbox"}) {
    for (const auto& entry : fs::directory_iterator(d, ec)) {
      struct stat es;
      if (lstat(entry.path().c_str(), &es) != 0 || es.st_uid != geteuid()) continue;
      if (!S_ISREG(es.st_mode) && !S_ISDIR(es.st_mode)) continue;
      if (!make_private(entry.path(), es))
        return Status::Error("failed-precondition", "The file " + entry.path().string() +
                                                        " cannot be made private: " + strerror(errno) + ".");
    }
  }
  return Status::Ok();
}

Database::~Database() NO_THREAD_SAFETY_ANALYSIS {
  FinalizeKept();
  CloseAndStamp();
  if (notify_fd_ >= 0) close(notify_fd_);
}

// At a clean close, off the start path: the pages are checked once more and,
// when they are sound and the log was folded into the file (no other process
// has it open), the file's identity is stamped for the next open.
void Database::CloseAndStamp() NO_THREAD_SAFETY_ANALYSIS {
  if (!sound_ || !db_.get()) return;
  bool ok = false;
  {
    Stmt s(db_.get(), "PRAGMA quick_check(1)");
    ok = s.ok() && s.Row() && s.Text(0) == "ok";
  }
  { Db closing = std::move(db_); }
  if (!ok || LogPending(path_)) return;
  const std::string identity = FileIdentity(path_);
  if (!identity.empty()) WriteStamp(path_, identity);
}

Status Database::Open(const fs::path& path) {
  MutexLock lock(mu);
  path_ = path;
  return OpenDatabase();
}

sqlite3_stmt* Database::Kept(const std::string& sql) {
  auto it = kept_.find(sql);
  if (it != kept_.end()) return it->second;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  kept_.emplace(sql, s);
  return s;
}

void Database::FinalizeKept() {
  for (auto& [sql, s] : kept_) sqlite3_finalize(s);
  kept_.clear();
}

int Database::OpenNotifyFile(const fs::path& path) {
  notify_fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  return notify_fd_;
}

// Errors of calls reach the page: they name no file of this machine.
Status Database::Error(const char* what) const {
  if ((sqlite3_extended_errcode(db_.get()) & 0xff) == SQLITE_FULL) return DiskFull(what);
  return Internal(std::string(what) + " failed in the cloud database: " + db_.errmsg());
}

int64_t Database::ReadDataVersion() {
  Stmt s(db_.get(), "PRAGMA data_version");
  return s.Row() ? s.Int(0) : 0;
}

bool Database::ReadChangeCounters(ChangeCounters* out) {
  out->clear();
  Stmt s(db_.get(), "SELECT collection, owner, n FROM document_changes");
  if (!s.ok()) return false;
  while (s.Row()) (*out)[{std::string(s.Text(0)), std::string(s.Text(1))}] = s.Int(2);
  return s.rc() == SQLITE_DONE;
}

void Database::Poke() {
  if (notify_fd_ < 0) return;
  char b = 1;
  ssize_t w = pwrite(notify_fd_, &b, 1, 0);
  (void)w;
}

Transaction::Transaction(Database& db) : db_(db) { begun_ = db_.Exec("BEGIN IMMEDIATE"); }

// These run where the lock is held (the constructor required it).
Transaction::~Transaction() NO_THREAD_SAFETY_ANALYSIS {
  if (!sqlite3_get_autocommit(db_.get())) db_.Exec("ROLLBACK");
}

void Transaction::Rollback() NO_THREAD_SAFETY_ANALYSIS {
  if (!sqlite3_get_autocommit(db_.get())) db_.Exec("ROLLBACK");
}

Status Transaction::Commit() NO_THREAD_SAFETY_ANALYSIS {
  if (db_.Exec("COMMIT")) return Status::Ok();
  Status s = (sqlite3_extended_errcode(db_.get()) & 0xff) == SQLITE_FULL
                 ? DiskFull("the change")
                 : Internal(std::string("could not commit to the cloud database: ") + db_.errmsg());
  db_.Exec("ROLLBACK");
  return s;
}

Status Database::OpenDatabase() {
  sound_ = false;
  const std::string stamp = TakeStamp(path_);
  const bool unchanged_since_checked = !stamp.empty() && stamp == FileIdentity(path_) && !LogPending(path_);
  std::string size_doubt;
  Status pre = CheckDatabaseFile(path_, &size_doubt);
  if (!pre.ok()) return pre;
  // A new database is made here, private, so that SQLite's log and index
  // files (made with the database's mode) are private too.
  int made = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (made >= 0) {
    fchmod(made, 0600);
    close(made);
  }
  sqlite3* h = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  db_ = Db(h);
  sqlite3* const handle = db_.get();  // for the lambdas below, which run under this lock
  auto damaged = [&](const std::string& why) {
    return Status::Error("data-loss", "The cloud database " + path_.string() + " is damaged (" + why +
                                          "). It was left untouched; move it away or restore a backup.");
  };
  // Size doubts stand only when SQLite cannot read the file either.
  auto fail = [&](const std::string& what) {
    if (!size_doubt.empty()) return damaged(size_doubt);
    return Status::Error("data-loss", "The cloud database " + path_.string() + " cannot be used (" + what + ": " +
                                          (handle ? sqlite3_errmsg(handle) : "out of memory") + "). It was left untouched.");
  };
  if (rc != SQLITE_OK) return fail("open");
  // Until the checks below pass, closing must not fold a log left by a
  // process that ended without closing into a file that may be damaged.
  sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (sqlite3_db_readonly(db_.get(), "main") == 1)
    return Status::Error("failed-precondition", "The cloud database " + path_.string() +
                                                    " cannot be used (it can only be read). It was left untouched.");
  sqlite3_busy_timeout(db_.get(), 10000);
  // Reading the schema and checking every page first: a damaged file fails
  // here, before anything is written to it. The page check is left out for a
  // file that a clean close found sound and nothing changed since (above).
  {
    Stmt s(db_.get(), "SELECT count(*) FROM sqlite_schema");
    if (!s.ok() || !s.Row()) return fail("reading the schema");
  }
  if (!unchanged_since_checked) {
    Stmt s(db_.get(), "PRAGMA quick_check(1)");
    if (!s.ok() || !s.Row()) return fail("checking the file");
    if (s.Text(0) != "ok") return damaged(size_doubt.empty() ? std::string(s.Text(0)) : size_doubt);
  }
  // Start-up failures name the file (errors of later calls never do).
  auto named = [&](const Status& st) {
    if (st.ok() || st.message.find(path_.string()) != std::string::npos) return st;
    return Status::Error(st.code, "The cloud database " + path_.string() + " cannot be used (" + st.message +
                                        "). It was left untouched.");
  };
  Status schema = named(CheckSchemaVersion());
  if (!schema.ok()) return schema;
  sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  {
    Stmt s(db_.get(), "PRAGMA journal_mode=WAL");
    if (!s.Row() || s.Text(0) != "wal") return fail("switching to WAL mode");
  }
  // FULL: the WAL is synced at every commit, and a write is acknowledged only
  // after its commit, so neither a killed process nor a power cut loses an
  // acknowledged write. It costs about 0.15 ms a commit here; NORMAL would
  // survive a killed process too, but not a power cut.
  if (!db_.Exec("PRAGMA synchronous=FULL") || !db_.Exec("PRAGMA foreign_keys=OFF")) return fail("setting pragmas");
  // New tokens of sessions whose rotation waits for a write (sessions.h):
  // kept in memory, so that they can be made when the disk is full.
  if (!db_.Exec("PRAGMA temp_store=MEMORY") ||
      !db_.Exec("CREATE TEMP TABLE session_rotations(new_hash BLOB PRIMARY KEY, old_hash BLOB NOT NULL)"))
    return fail("setting pragmas");
  Status migrated = named(Migrate());
  sound_ = migrated.ok();
  return migrated;
}

// Schema versions (PRAGMA user_version):
//   0: empty file; 1: the tables of kSchemaV1; 2: sessions.remembered
//   (kSchemaV2Step); 3: the change counters of documents and their
//   triggers (kSchemaV3Step).
// A newer version than this build knows is refused rather than guessed at,
// and so is a database of another program (version 0 with tables in it).
// Runs before anything is written to the file.
Status Database::CheckSchemaVersion() {
  int64_t v = SchemaVersion();
  if (v < 0) return Error("reading the schema version");
  if (v > kSchemaVersion)
    return Status::Error("failed-precondition", "The cloud database " + path_.string() + " has schema version " +
                                                    std::to_string(v) + ", newer than this program (" +
                                                    std::to_string(kSchemaVersion) + "). It was left untouched.");
  if (v == 0) {
    Stmt s(db_.get(), "SELECT count(*) FROM sqlite_schema");
    if (!s.Row() || s.Int(0) != 0)
      return Status::Error("failed-precondition", "The file " + path_.string() +
                                                      " is an SQLite database of another program. It was left untouched.");
  }
  if (v >= 1) {
    Stmt s(db_.get(), "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                     "('meta','accounts','sessions','sign_in_failures','reset_codes','documents','objects')");
    if (!s.Row() || s.Int(0) != 7)
      return Status::Error("data-loss", "The cloud database " + path_.string() +
                                            " lacks tables of its schema version. It was left untouched.");
  }
  if (v >= 2) {
    Stmt s(db_.get(), "SELECT count(*) FROM pragma_table_info('sessions') WHERE name = 'remembered'");
    if (!s.Row() || s.Int(0) != 1)
      return Status::Error("data-loss", "The cloud database " + path_.string() +
                                            " lacks columns of its schema version. It was left untouched.");
  }
  if (v >= 3) {
    // Without every trigger, another process's commits could go unnoticed by
    // the subscriptions they change.
    Stmt t(db_.get(), "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'document_changes'");
    Stmt g(db_.get(), "SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = 'documents' AND name IN "
                     "('document_changes_insert','document_changes_replace','document_changes_update',"
                     "'document_changes_move','document_changes_delete')");
    if (!t.Row() || t.Int(0) != 1 || !g.Row() || g.Int(0) != 5)
      return Status::Error("data-loss", "The cloud database " + path_.string() +
                                            " lacks tables or triggers of its schema version. It was left untouched.");
  }
  return Status::Ok();
}

int64_t Database::SchemaVersion() {
  Stmt s(db_.get(), "PRAGMA user_version");
  return s.Row() ? s.Int(0) : -1;
}

// Brings a checked database to kSchemaVersion, one step per version, each in
// the same transaction as its version bump.
Status Database::Migrate() {
  if (SchemaVersion() == kSchemaVersion) return Status::Ok();
  Transaction txn(*this);
  if (!txn.begun()) return Error("starting the schema migration");
  if (SchemaVersion() == 0) {
    Stmt s(db_.get(), "SELECT count(*) FROM sqlite_schema");
    if (!s.Row() || s.Int(0) != 0)
      return Status::Error("failed-precondition", "The file " + path_.string() +
                                                      " is an SQLite database of another program. It was left untouched.");
    if (!db_.Exec(kSchemaV1) || !db_.Exec("PRAGMA user_version = 1")) return Error("creating the schema");
  }
  if (SchemaVersion() == 1) {
    // Sessions of version 1 stay valid but none is remembered: the interface
    // offers the one it kept in the page's storage at its first start.
    if (!db_.Exec(kSchemaV2Step) || !db_.Exec("PRAGMA user_version = 2"))
      return Error("migrating the schema to version 2");
  }
  if (SchemaVersion() == 2) {
    // The counters start at nothing: a process reads them when it starts,
    // so only moves after that matter.
    if (!db_.Exec(kSchemaV3Step) || !db_.Exec("PRAGMA user_version = 3"))
      return Error("migrating the schema to version 3");
  }
  return txn.Commit();
}

}  // namespace orvanti::cloud
