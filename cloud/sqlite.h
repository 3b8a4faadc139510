// Small RAII holders for SQLite handles, used only inside the backend.
#ifndef ORVANTI_CLOUD_SQLITE_H_
#define ORVANTI_CLOUD_SQLITE_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanti::cloud {

// Owns one sqlite3 connection. Non-copyable, movable.
class Db {
 public:
  Db() = default;
  explicit Db(sqlite3* h) : h_(h) {}
  ~Db() { if (h_) sqlite3_close_v2(h_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  Db(Db&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Db& operator=(Db&& o) noexcept { std::swap(h_, o.h_); return *this; }
  sqlite3* get() const { return h_; }
  const char* errmsg() const { return h_ ? sqlite3_errmsg(h_) : "out of memory"; }
  // Runs statements without results; false on error (see errmsg()).
  bool Exec(const char* sql) { return sqlite3_exec(h_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

 private:
  sqlite3* h_ = nullptr;
};

// Owns one prepared statement, or uses one that its connection keeps
// (Database::Kept), which it leaves reset with its bindings cleared; binds
// are 1-based like SQLite's.
class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql) {
    rc_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s_, nullptr);
  }
  // A kept statement; null (it could not be prepared) makes one that is not ok().
  explicit Stmt(sqlite3_stmt* kept) : s_(kept), rc_(kept ? SQLITE_OK : SQLITE_ERROR), kept_(true) {}
  ~Stmt() {
    if (!kept_) {
      sqlite3_finalize(s_);
    } else if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return rc_ == SQLITE_OK && s_; }
  Stmt& Bind(int i, std::string_view v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& BindBlob(int i, std::string_view v) {
    sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Bind(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); return *this; }
  Stmt& BindNull(int i) { sqlite3_bind_null(s_, i); return *this; }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return rc_ = s_ ? sqlite3_step(s_) : SQLITE_MISUSE; }
  bool Row() { return Step() == SQLITE_ROW; }
  bool Done() { return Step() == SQLITE_DONE; }
  int rc() const { return rc_; }
  bool IsNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
  int64_t Int(int col) const { return sqlite3_column_int64(s_, col); }
  std::string_view Text(int col) const {
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string_view();
  }
  std::string_view Blob(int col) const {
    const char* p = static_cast<const char*>(sqlite3_column_blob(s_, col));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string_view();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  int rc_ = SQLITE_OK;
  bool kept_ = false;
};

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_SQLITE_H_
