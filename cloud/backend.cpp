// The embedded backend: request dispatch, accounts, documents, queries, live
// queries, objects and access rules over one SQLite connection.
//
// Locking: Backend::Impl::mu guards the connection, the subscription tables
// and event delivery. Every database access and every event emission happens
// with mu held, so events reach each sink in commit order and a subscription
// removed under mu never fires again. scrypt runs without mu.
//
// Live query states (per subscription, see docs/backend-schema.md):
//   registered: `last` holds the body of the snapshot last delivered; it
//     always equals the result of the subscription's query at the data
//     version this process last looked at.
//   ended: removed from its connection's table (unlisten, the connection's
//     destructor, or a snapshotError after the session was revoked).
// After a local commit the subscriptions that the change can affect are
// re-run; after another process's commit (noticed through inotify on
// cloud.notify plus PRAGMA data_version) all of them are.

#include "cloud/backend.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "cloud/crypto.h"
#include "cloud/sqlite.h"
#include "cloud/value.h"

namespace orvanti::cloud {
namespace fs = std::filesystem;

namespace {

constexpr int kSchemaVersion = 2;
constexpr size_t kUidLength = 28;
constexpr size_t kTokenBytes = 32;  // 256 bits
constexpr size_t kMaxIdBytes = 1500;
constexpr size_t kMaxObjectPathBytes = 1024;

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

Status AuthError(const std::string& code) {
  return Status::Error("auth/" + code, "Firebase: Error (auth/" + code + ").");
}
Status WeakPassword() {
  return Status::Error("auth/weak-password", "Firebase: Password should be at least 6 characters (auth/weak-password).");
}
// The service sends a detail with this one, and the client shows it.
Status TooManyRequests() {
  return Status::Error("auth/too-many-requests",
                       "Firebase: Access to this account has been temporarily disabled due to many failed login "
                       "attempts. You can immediately restore it by resetting your password or you can try again "
                       "later. (auth/too-many-requests).");
}
Status Denied() { return Status::Error("permission-denied", "Missing or insufficient permissions."); }
Status Invalid(const std::string& msg) { return Status::Error("invalid-argument", msg); }
Status BadRequest(const std::string& msg) { return Status::Error("host/bad-request", msg); }
Status Internal(const std::string& msg) { return Status::Error("internal", msg); }
Status StorageError(const std::string& code, const std::string& detail) {
  return Status::Error("storage/" + code, "Firebase Storage: " + detail + " (storage/" + code + ")");
}

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

int64_t SystemNowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string ToLowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Address check: local@domain, no blanks or control characters, a domain of
// dot-separated labels of letters, digits and hyphens with at least one dot.
bool IsValidEmail(const std::string& e) {
  if (e.size() > 254 || !IsValidUtf8(e)) return false;
  size_t at = e.find('@');
  if (at == std::string::npos || at == 0 || at > 64 || e.find('@', at + 1) != std::string::npos) return false;
  for (size_t i = 0; i < at; ++i) {
    unsigned char c = static_cast<unsigned char>(e[i]);
    if (c <= ' ' || c == 0x7f || c == '(' || c == ')' || c == '<' || c == '>' || c == ',' || c == ';' ||
        c == ':' || c == '\\' || c == '"' || c == '[' || c == ']')
      return false;
  }
  std::string domain = e.substr(at + 1);
  if (domain.empty() || domain.find('.') == std::string::npos) return false;
  size_t start = 0;
  while (start <= domain.size()) {
    size_t dot = domain.find('.', start);
    std::string label = domain.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (unsigned char c : label)
      if (!(std::isalnum(c) || c == '-' || c >= 0x80)) return false;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return true;
}

// Length as the web client counts it: UTF-16 code units.
size_t Utf16Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) n += (c >= 0xF0) ? 2 : 1;
  }
  return n;
}

// Collection and document ids: non-empty, at most 1500 bytes of UTF-8, no
// slash, not "." or "..", not of the reserved form __x__.
std::string CheckId(const std::string& s, const char* what) {
  if (s.empty()) return std::string(what) + " is empty";
  if (s.size() > kMaxIdBytes) return std::string(what) + " is longer than 1500 bytes";
  if (s.find('/') != std::string::npos) return std::string(what) + " contains a slash";
  if (s == "." || s == "..") return std::string(what) + " may not be . or ..";
  if (s.size() >= 4 && s.compare(0, 2, "__") == 0 && s.compare(s.size() - 2, 2, "__") == 0)
    return std::string(what) + " may not be of the form __name__";
  if (!IsValidUtf8(s)) return std::string(what) + " is not valid UTF-8";
  return {};
}

bool IsShortcutCollection(const std::string& c) { return c == "links" || c == "folders" || c == "archivos"; }

std::optional<std::string> OwnerOf(const Json& fields) {
  auto it = fields.find("id_user");
  if (it == fields.end()) return std::nullopt;
  auto s = it->find("stringValue");
  if (s == it->end()) return std::nullopt;
  return s->get<std::string>();
}

std::string SniffContentType(std::string_view b) {
  auto starts = [&](std::string_view p) { return b.size() >= p.size() && b.substr(0, p.size()) == p; };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (b.size() >= 12 && starts("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  if (starts("BM")) return "image/bmp";
  if (b.size() >= 12 && b.substr(4, 8) == "ftypavif") return "image/avif";
  return "application/octet-stream";
}

// "users/" + uid + n with n in 0..99 written in decimal without leading zeros.
bool IsAvatarPathOf(const std::string& path, const std::string& uid) {
  const std::string prefix = "users/" + uid;
  if (uid.empty() || path.compare(0, prefix.size(), prefix) != 0) return false;
  std::string n = path.substr(prefix.size());
  if (n.empty() || n.size() > 2) return false;
  for (char c : n)
    if (c < '0' || c > '9') return false;
  return !(n.size() == 2 && n[0] == '0');
}

std::string CheckObjectPath(const std::string& path) {
  if (path.size() > kMaxObjectPathBytes) return "the object path is longer than 1024 bytes";
  if (!IsValidUtf8(path)) return "the object path is not valid UTF-8";
  if (path.front() == '/' || path.back() == '/' || path.find("//") != std::string::npos)
    return "the object path has an empty segment";
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return "the object path contains a control character";
  return {};
}

struct Order {
  std::vector<std::string> path;  // empty: the document id
  bool desc = false;
};

struct QuerySpec {
  std::string collection;
  bool has_where = false;
  std::vector<std::string> where_path;
  bool where_ne = false;
  Json where_value;
  std::vector<Order> orders;  // normalized, ends with the document id
  std::optional<std::string> owner;  // set when the filter is id_user == "<text>"
};

// SQLite JSON path of a field, or empty when a segment cannot be quoted.
// SQLite compares a quoted path label with the stored label's text as it is
// written, escapes and all, and ends the path at a NUL: a name holding a
// quote, a backslash or a control character (stored escaped, as \n or
// \u001f) would match nothing, so such names are looked up in C++ instead.
std::string SqlJsonPath(const std::vector<std::string>& path) {
  std::string p = "$";
  for (size_t i = 0; i < path.size(); ++i) {
    for (unsigned char c : path[i])
      if (c < 0x20 || c == '"' || c == '\\') return {};
    if (i) p += ".mapValue.fields";
    p += ".\"" + path[i] + "\"";
  }
  return p;
}

}  // namespace

struct Subscription {
  int64_t sub = 0;
  bool is_query = false;
  std::string collection;
  std::string doc_id;
  QuerySpec query;
  std::string uid;         // the account it was opened for
  std::string token_hash;  // the session it was opened with
  std::string last;        // body of the last snapshot delivered
};

struct Connection::Impl {
  Backend::Impl* backend = nullptr;
  EventSink sink;
  std::map<int64_t, Subscription> subs;  // guarded by Backend::Impl::mu
  ~Impl();
};

struct Backend::Impl {
  Options opt;
  fs::path db_path;
  fs::path notify_path;
  fs::path outbox_dir;

  std::mutex mu;
  Db db;
  std::set<Connection::Impl*> conns;
  int64_t data_version = 0;
  int notify_fd = -1;

  int inotify_fd = -1;
  int stop_fd = -1;
  std::thread watcher;

  ~Impl() {
    if (stop_fd >= 0) {
      uint64_t one = 1;
      ssize_t w = write(stop_fd, &one, sizeof one);
      (void)w;
    }
    if (watcher.joinable()) watcher.join();
    if (inotify_fd >= 0) close(inotify_fd);
    if (stop_fd >= 0) close(stop_fd);
    if (notify_fd >= 0) close(notify_fd);
  }

  int64_t Now() const { return opt.now_micros(); }

  // ---- database helpers (mu held) ----

  bool Begin() { return db.Exec("BEGIN IMMEDIATE"); }
  Status Commit() {
    if (db.Exec("COMMIT")) return Status::Ok();
    Status s = Internal(std::string("could not commit to the cloud database: ") + db.errmsg());
    db.Exec("ROLLBACK");
    return s;
  }
  void Rollback() { db.Exec("ROLLBACK"); }

  // Rolls back, when it goes out of scope, a transaction still open: an early
  // return or an exception (a damaged row failing to parse) never leaves the
  // connection inside a transaction that would block every later write.
  class OpenTxn {
   public:
    explicit OpenTxn(Db& db) : db_(db) {}
    ~OpenTxn() {
      if (!sqlite3_get_autocommit(db_.get())) db_.Exec("ROLLBACK");
    }
    OpenTxn(const OpenTxn&) = delete;
    OpenTxn& operator=(const OpenTxn&) = delete;

   private:
    Db& db_;
  };
  // Errors of calls reach the page: they name no file of this machine.
  Status DbError(const char* what) {
    return Internal(std::string(what) + " failed in the cloud database: " + db.errmsg());
  }

  // Tells other processes on this data directory that a commit happened.
  void Poke() {
    if (notify_fd < 0) return;
    char b = 1;
    ssize_t w = pwrite(notify_fd, &b, 1, 0);
    (void)w;
  }

  std::optional<std::string> UidForTokenHash(const std::string& token_hash) {
    Stmt s(db.get(), "SELECT uid FROM sessions WHERE token_hash = ?1");
    s.BindBlob(1, token_hash);
    if (s.Row()) return std::string(s.Text(0));
    return std::nullopt;
  }

  // Loads a document; false when it does not exist. Throws when the stored
  // text is not a JSON object (it is pasted into events as it is).
  bool LoadDoc(const std::string& coll, const std::string& id, Json* fields, std::string* text) {
    Stmt s(db.get(), std::string("SELECT fields, ") + kStoredFieldsValid +
                         " FROM documents WHERE collection = ?1 AND id = ?2");
    s.Bind(1, coll).Bind(2, id);
    if (!s.Row()) return false;
    if (s.Int(1) != 1) throw DamagedRow(coll, id);
    std::string t(s.Text(0));
    if (fields) *fields = Json::parse(t);
    if (text) *text = std::move(t);
    return true;
  }

  // SQL expression: 1 when a row's `fields` is well-formed JSON holding an
  // object. CASE keeps json_type from seeing malformed text.
  static constexpr const char* kStoredFieldsValid =
      "CASE WHEN json_valid(fields) THEN json_type(fields) = 'object' ELSE 0 END";
  std::runtime_error DamagedRow(const std::string& coll, const std::string& id) const {
    return std::runtime_error("the stored fields of " + coll + "/" + id + " are not a JSON object");
  }

  Status PutDoc(const std::string& coll, const std::string& id, const Json& fields) {
    std::string text = Dump(fields);
    if (text.size() > kMaxDocumentBytes)
      return Invalid("the document " + coll + "/" + id + " would be " + std::to_string(text.size()) +
                     " bytes; the limit is 1048576");
    Stmt s(db.get(),
           "INSERT INTO documents(collection, id, owner, fields, update_us) VALUES(?1, ?2, ?3, ?4, ?5) "
           "ON CONFLICT(collection, id) DO UPDATE SET owner = excluded.owner, fields = excluded.fields, "
           "update_us = excluded.update_us");
    s.Bind(1, coll).Bind(2, id);
    auto owner = OwnerOf(fields);
    if (owner)
      s.Bind(3, *owner);
    else
      s.BindNull(3);
    s.Bind(4, text).Bind(5, Now());
    if (!s.Done()) return DbError("writing a document");
    return Status::Ok();
  }

  // ---- snapshots ----

  // The snapshot body of document `id` from its stored text as LoadDoc gave
  // it (null: the document does not exist). Built from the very text the
  // access check saw, never from a second read.
  static std::string DocBody(const std::string& id, const std::string* text) {
    if (!text) return "\"exists\":false,\"id\":" + Dump(Json(id));
    return "\"exists\":true,\"id\":" + Dump(Json(id)) + ",\"fields\":" + *text;
  }

  // One order value of one document, ready for sorting: texts and
  // timestamps (canonical timestamps order as their text) are compared as
  // bytes without building a JSON value; everything else as a value.
  struct SortValue {
    int rank = 0;
    std::string text;  // rank kRankString or kRankTimestamp
    Json value;        // any other rank
  };

  // `{"stringValue":"..."}` or `{"timestampValue":"..."}` without escapes,
  // as json_extract renders a stored value, read without a JSON parser.
  static bool QuickText(std::string_view t, SortValue* out) {
    static constexpr std::string_view kStr = "{\"stringValue\":\"", kTs = "{\"timestampValue\":\"";
    std::string_view head;
    if (t.substr(0, kStr.size()) == kStr) {
      head = kStr;
      out->rank = kRankString;
    } else if (t.substr(0, kTs.size()) == kTs) {
      head = kTs;
      out->rank = kRankTimestamp;
    } else {
      return false;
    }
    if (t.size() < head.size() + 2 || t.substr(t.size() - 2) != "\"}") return false;
    std::string_view body = t.substr(head.size(), t.size() - head.size() - 2);
    if (body.find_first_of("\\\"") != std::string_view::npos) return false;
    out->text.assign(body);
    return true;
  }

  static SortValue ToSortValue(Json v) {
    SortValue k;
    k.rank = TypeRank(v);
    if (k.rank == kRankString || k.rank == kRankTimestamp)
      k.text = v.begin().value().get<std::string>();
    else
      k.value = std::move(v);
    return k;
  }

  static int CompareSortValues(const SortValue& a, const SortValue& b) {
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    if (a.rank == kRankString || a.rank == kRankTimestamp) {
      int c = a.text.compare(b.text);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return Compare(a.value, b.value);
  }

  // Runs a query and renders `"docs":[...]` in its order.
  std::string QueryBody(const QuerySpec& q) {
    struct Row {
      std::string id;
      std::string text;
      std::vector<SortValue> keys;  // one per non-id order
    };
    // Paths the query needs out of each document: the filter (unless the
    // owner index answers it) and every order field.
    std::vector<const std::vector<std::string>*> paths;
    bool filter_in_cpp = q.has_where && !q.owner;
    if (filter_in_cpp) paths.push_back(&q.where_path);
    for (const Order& o : q.orders)
      if (!o.path.empty()) paths.push_back(&o.path);
    bool full_parse = false;
    // Columns: id, fields, their validity, then the extracted paths.
    std::string sql = std::string("SELECT id, fields, ") + kStoredFieldsValid;
    std::vector<std::string> json_paths;
    for (auto* p : paths) {
      std::string jp = SqlJsonPath(*p);
      if (jp.empty()) full_parse = true;
      json_paths.push_back(jp);
    }
    if (!full_parse)
      for (size_t i = 0; i < json_paths.size(); ++i) sql += ", json_extract(fields, ?" + std::to_string(i + 3) + ")";
    sql += " FROM documents WHERE collection = ?1";
    if (q.owner) sql += " AND owner = ?2";
    Stmt s(db.get(), sql);
    s.Bind(1, q.collection);
    if (q.owner) s.Bind(2, *q.owner);
    if (!full_parse)
      for (size_t i = 0; i < json_paths.size(); ++i) s.Bind(static_cast<int>(i + 3), json_paths[i]);

    std::vector<Row> rows;
    size_t out_size = 16;
    while (s.Row()) {
      Row r;
      bool missing = false;
      size_t first_order = 0;
      if (s.Int(2) != 1) throw DamagedRow(q.collection, std::string(s.Text(0)));
      if (full_parse) {
        Json fields = Json::parse(s.Text(1));
        std::vector<Json> vals;
        for (auto* p : paths) {
          const Json* v = FieldAt(fields, *p);
          if (!v) {
            missing = true;
            break;
          }
          vals.push_back(*v);
        }
        if (missing) continue;
        if (filter_in_cpp && !Matches(q, vals[first_order++])) continue;
        for (size_t i = first_order; i < vals.size(); ++i) r.keys.push_back(ToSortValue(std::move(vals[i])));
      } else {
        for (size_t i = 0; i < paths.size() && !missing; ++i) missing = s.IsNull(static_cast<int>(i + 3));
        if (missing) continue;
        if (filter_in_cpp && !Matches(q, Json::parse(s.Text(3)))) continue;
        first_order = filter_in_cpp ? 1 : 0;
        for (size_t i = first_order; i < paths.size(); ++i) {
          std::string_view t = s.Text(static_cast<int>(i + 3));
          SortValue k;
          if (!QuickText(t, &k)) k = ToSortValue(Json::parse(t));
          r.keys.push_back(std::move(k));
        }
      }
      r.id = std::string(s.Text(0));
      r.text = std::string(s.Text(1));
      out_size += r.id.size() + r.text.size() + 24;
      rows.push_back(std::move(r));
    }
    // A row SQLite could not read ends the loop early: never answer that as
    // the whole result.
    if (s.rc() != SQLITE_DONE)
      throw std::runtime_error("reading the documents of " + q.collection + " failed in the cloud database: " +
                               db.errmsg());
    std::sort(rows.begin(), rows.end(), [&q](const Row& a, const Row& b) {
      size_t k = 0;
      for (const Order& o : q.orders) {
        int c;
        if (o.path.empty()) {
          c = a.id.compare(b.id);
          c = c < 0 ? -1 : (c > 0 ? 1 : 0);
        } else {
          c = CompareSortValues(a.keys[k], b.keys[k]);
          ++k;
        }
        if (c) return o.desc ? c > 0 : c < 0;
      }
      return false;
    });
    std::string out;
    out.reserve(out_size);
    out += "\"docs\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i) out += ',';
      out += "{\"id\":";
      out += Dump(Json(rows[i].id));
      out += ",\"fields\":";
      out += rows[i].text;
      out += '}';
    }
    out += ']';
    return out;
  }

  // The query's filter on the value of its field (present in the document).
  // "!=" leaves out null values, as the store does.
  static bool Matches(const QuerySpec& q, const Json& v) {
    if (q.where_ne) return !v.contains("nullValue") && !Equal(v, q.where_value);
    return Equal(v, q.where_value);
  }

  static void Emit(Connection::Impl* c, const Subscription& s) {
    if (c->sink) c->sink("{\"event\":\"snapshot\",\"sub\":" + std::to_string(s.sub) + "," + s.last + "}");
  }

  static void EmitError(Connection::Impl* c, int64_t sub, const Status& st) {
    if (c->sink)
      c->sink(Dump(Json{{"event", "snapshotError"},
                        {"sub", sub},
                        {"error", {{"code", st.code()}, {"message", st.message()}}}}));
  }
  static void EmitDenied(Connection::Impl* c, int64_t sub) { EmitError(c, sub, Denied()); }

  // Re-runs one subscription and delivers its result when it changed.
  // Returns false when the subscription must end: its document now exists
  // but its account may not read it (a shortcut id taken over by another
  // account after a delete). The error event has then been delivered.
  bool Reevaluate(Connection::Impl* c, Subscription& s) {
    std::string body;
    if (s.is_query) {
      body = QueryBody(s.query);
    } else {
      Json fields;
      std::string text;
      bool exists = LoadDoc(s.collection, s.doc_id, &fields, &text);
      if (exists && !CanRead(s.uid, s.collection, s.doc_id, &fields)) {
        EmitDenied(c, s.sub);
        return false;
      }
      body = DocBody(s.doc_id, exists ? &text : nullptr);
    }
    if (body == s.last) return true;
    s.last = std::move(body);
    Emit(c, s);
    return true;
  }

  // Re-runs the subscriptions of every connection that `affects` selects,
  // removing those that ended.
  template <typename Pred>
  void ReevaluateWhere(Pred affects) {
    for (Connection::Impl* c : conns)
      for (auto it = c->subs.begin(); it != c->subs.end();) {
        bool keep = true;
        if (affects(it->second)) {
          try {
            keep = Reevaluate(c, it->second);
          } catch (const std::exception& e) {
            // A stored row that cannot be read ends the subscription with an
            // error rather than a wrong result; the write that led here stands.
            EmitError(c, it->first, Internal(e.what()));
            keep = false;
          }
        }
        it = keep ? std::next(it) : c->subs.erase(it);
      }
    CheckSubscriptionsCurrent();
  }

  // After a local commit to coll/id whose owner was `old_owner` and is now
  // `new_owner`: re-runs the subscriptions the change can affect.
  void NotifyLocal(const std::string& coll, const std::string& id, const std::optional<std::string>& old_owner,
                   const std::optional<std::string>& new_owner) {
    ReevaluateWhere([&](const Subscription& s) {
      if (s.collection != coll) return false;
      if (!s.is_query) return s.doc_id == id;
      return !s.query.owner || s.query.owner == old_owner || s.query.owner == new_owner;
    });
  }

  // After another process's commit: its sessions may have been revoked (a
  // password reset signs every session of the account out), so subscriptions
  // whose session is gone end first; every other one is re-run.
  void NotifyAll() {
    EndRevokedSubscriptions();
    ReevaluateWhere([](const Subscription&) { return true; });
  }

  // Ends, with permission-denied, every subscription whose session no longer
  // exists.
  void EndRevokedSubscriptions() {
    for (Connection::Impl* c : conns)
      for (auto it = c->subs.begin(); it != c->subs.end();) {
        if (!it->second.token_hash.empty() && UidForTokenHash(it->second.token_hash) != it->second.uid) {
          EmitDenied(c, it->first);
          it = c->subs.erase(it);
        } else {
          ++it;
        }
      }
  }

  // The current body of a subscription, read afresh.
  std::string Body(const Subscription& s) {
    if (s.is_query) return QueryBody(s.query);
    std::string text;
    return DocBody(s.doc_id, LoadDoc(s.collection, s.doc_id, nullptr, &text) ? &text : nullptr);
  }

  // Debug builds: every registered subscription's `last` is the current
  // result of its query, unless another process committed since this one
  // last looked (the watcher is about to re-run them all).
  void CheckSubscriptionsCurrent() {
#ifndef NDEBUG
    if (ReadDataVersion() != data_version) return;
    for (Connection::Impl* c : conns)
      for (auto& [n, s] : c->subs) assert(Body(s) == s.last);
#endif
  }

  // Ends every subscription opened with this session (it was revoked).
  void EndSubscriptionsOf(const std::string& token_hash) {
    for (Connection::Impl* c : conns)
      for (auto it = c->subs.begin(); it != c->subs.end();) {
        if (it->second.token_hash == token_hash) {
          EmitDenied(c, it->first);
          it = c->subs.erase(it);
        } else {
          ++it;
        }
      }
  }

  int64_t ReadDataVersion() {
    Stmt s(db.get(), "PRAGMA data_version");
    return s.Row() ? s.Int(0) : 0;
  }

  void WatchLoop() {
    char buf[4096];
    while (true) {
      pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      int r = poll(fds, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) {
        while (read(inotify_fd, buf, sizeof buf) > 0) {
        }
        std::lock_guard<std::mutex> lock(mu);
        int64_t v = ReadDataVersion();
        if (v != data_version) {
          data_version = v;
          NotifyAll();
        }
      }
    }
  }

  // ---- accounts ----

  struct Session {
    std::string uid, email, token;
  };

  // Adds a session of `uid` and commits the caller's open transaction, so
  // the session is durable before the reply. `remember`: the new session
  // becomes the one resumed at the next start, and the one remembered before
  // is replaced (revoked, its subscriptions ended after the commit).
  Status NewSession(const std::string& uid, const std::string& email, bool remember, Session* out) {
    std::string revoked;
    if (remember) {
      Stmt old(db.get(), "SELECT token_hash FROM sessions WHERE remembered = 1");
      if (old.Row()) revoked = std::string(old.Blob(0));
      Stmt d(db.get(), "DELETE FROM sessions WHERE remembered = 1");
      if (!d.Done()) {
        Status st = DbError("replacing the remembered session");
        Rollback();
        return st;
      }
    }
    std::string token = RandomToken(opt.random_bytes, kTokenBytes);
    Stmt s(db.get(), "INSERT INTO sessions(token_hash, uid, created_us, remembered) VALUES(?1, ?2, ?3, ?4)");
    s.BindBlob(1, Sha256(token)).Bind(2, uid).Bind(3, Now()).Bind(4, int64_t{remember ? 1 : 0});
    if (!s.Done()) {
      Status st = DbError("creating a session");
      Rollback();
      return st;
    }
    Status st = Commit();
    if (!st.ok()) return st;
    *out = {uid, email, std::move(token)};
    EndReplacedSession(revoked);
    return st;
  }

  // After the commit of a sign-in that replaced the remembered session.
  void EndReplacedSession(const std::string& revoked) {
    if (revoked.empty()) return;
    EndSubscriptionsOf(revoked);
    Poke();
  }

  bool LockedOut(const std::string& email) {
    Stmt s(db.get(), "SELECT count(*) FROM sign_in_failures WHERE email = ?1 AND at_us > ?2");
    s.Bind(1, email).Bind(2, Now() - opt.lockout_window_micros);
    return s.Row() && s.Int(0) >= opt.max_failed_sign_ins;
  }

  void RecordFailure(const std::string& email) {
    {
      Stmt d(db.get(), "DELETE FROM sign_in_failures WHERE at_us <= ?1");
      d.Bind(1, Now() - opt.lockout_window_micros);
      d.Done();
    }
    Stmt s(db.get(), "INSERT INTO sign_in_failures(email, at_us) VALUES(?1, ?2)");
    s.Bind(1, email).Bind(2, Now());
    s.Done();
  }

  Status CreateUser(const std::string& email_in, const std::string& password, bool remember, Session* out) {
    std::string email = ToLowerAscii(email_in);
    if (!IsValidEmail(email)) return AuthError("invalid-email");
    if (password.empty()) return AuthError("missing-password");
    if (Utf16Length(password) < 6) return WeakPassword();
    {
      std::lock_guard<std::mutex> lock(mu);
      Stmt s(db.get(), "SELECT 1 FROM accounts WHERE email = ?1");
      s.Bind(1, email);
      if (s.Row()) return AuthError("email-already-in-use");
    }
    std::string hash = HashPassword(password, opt.scrypt, opt.random_bytes);
    if (hash.empty()) return Internal("password hashing failed");
    std::lock_guard<std::mutex> lock(mu);
    if (!Begin()) return DbError("starting a transaction");
    OpenTxn txn(db);
    std::string uid;
    for (int attempt = 0;; ++attempt) {
      uid = RandomAlnum(opt.random_bytes, kUidLength);
      Stmt s(db.get(), "INSERT INTO accounts(uid, email, password_hash, created_us) VALUES(?1, ?2, ?3, ?4)");
      s.Bind(1, uid).Bind(2, email).Bind(3, hash).Bind(4, Now());
      if (s.Done()) break;
      Stmt e(db.get(), "SELECT 1 FROM accounts WHERE email = ?1");
      e.Bind(1, email);
      bool taken = e.Row();
      if (taken || attempt > 3) {
        Rollback();
        return taken ? AuthError("email-already-in-use") : DbError("creating an account");
      }
    }
    return NewSession(uid, email, remember, out);
  }

  Status SignIn(const std::string& email_in, const std::string& password, bool remember, Session* out) {
    std::string email = ToLowerAscii(email_in);
    if (!IsValidEmail(email)) return AuthError("invalid-email");
    if (password.empty()) return AuthError("missing-password");
    std::string uid, hash;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (LockedOut(email)) return TooManyRequests();
      Stmt s(db.get(), "SELECT uid, password_hash FROM accounts WHERE email = ?1");
      s.Bind(1, email);
      if (!s.Row()) {
        RecordFailure(email);
        return AuthError("user-not-found");
      }
      uid = std::string(s.Text(0));
      hash = std::string(s.Text(1));
    }
    PasswordCheck check = VerifyPassword(password, hash);
    if (check == PasswordCheck::kUnusable)
      return Internal("the stored password hash of this account is damaged or names an unsupported cost");
    std::lock_guard<std::mutex> lock(mu);
    if (check != PasswordCheck::kMatch) {
      RecordFailure(email);
      return AuthError("wrong-password");
    }
    // A lockout that began while this attempt was hashing still applies.
    if (LockedOut(email)) return TooManyRequests();
    if (!Begin()) return DbError("starting a transaction");
    OpenTxn txn(db);
    Stmt d(db.get(), "DELETE FROM sign_in_failures WHERE email = ?1");
    d.Bind(1, email);
    d.Done();
    return NewSession(uid, email, remember, out);
  }

  Status Restore(const std::string& token, Session* out) {
    std::lock_guard<std::mutex> lock(mu);
    Stmt s(db.get(),
           "SELECT a.uid, a.email FROM sessions s JOIN accounts a ON a.uid = s.uid WHERE s.token_hash = ?1");
    s.BindBlob(1, Sha256(token));
    if (!s.Row()) return AuthError("user-token-expired");
    *out = {std::string(s.Text(0)), std::string(s.Text(1)), token};
    return Status::Ok();
  }

  // The session remembered for this data directory, under a fresh token (the
  // stored hash is replaced, so the token handed out before no longer
  // works): whoever resumes takes the session over. `offer` is a token an
  // earlier interface kept in the page's storage; when nothing is remembered
  // and it is a live session, that session is adopted. Nothing remembered:
  // `*found` is false.
  Status Resume(const std::string& offer, Session* out, bool* found) {
    *found = false;
    std::lock_guard<std::mutex> lock(mu);
    if (!Begin()) return DbError("starting a transaction");
    OpenTxn txn(db);
    if (!offer.empty()) {
      Stmt adopt(db.get(),
                 "UPDATE sessions SET remembered = 1 WHERE token_hash = ?1 AND "
                 "NOT EXISTS (SELECT 1 FROM sessions WHERE remembered = 1)");
      adopt.BindBlob(1, Sha256(offer));
      if (!adopt.Done()) {
        Status st = DbError("adopting the remembered session");
        Rollback();
        return st;
      }
    }
    std::string old_hash;
    {
      Stmt s(db.get(),
             "SELECT s.token_hash, a.uid, a.email FROM sessions s JOIN accounts a ON a.uid = s.uid "
             "WHERE s.remembered = 1");
      if (!s.Row()) return Commit();
      old_hash = std::string(s.Blob(0));
      *out = {std::string(s.Text(1)), std::string(s.Text(2)), RandomToken(opt.random_bytes, kTokenBytes)};
    }
    Stmt u(db.get(), "UPDATE sessions SET token_hash = ?1 WHERE token_hash = ?2");
    u.BindBlob(1, Sha256(out->token)).BindBlob(2, old_hash);
    if (!u.Done()) {
      Status st = DbError("renewing the remembered session");
      Rollback();
      return st;
    }
    Status st = Commit();
    if (!st.ok()) return st;
    *found = true;
    EndReplacedSession(old_hash);
    return st;
  }

  Status SignOut(const std::string& token) {
    std::lock_guard<std::mutex> lock(mu);
    std::string h = Sha256(token);
    Stmt s(db.get(), "DELETE FROM sessions WHERE token_hash = ?1");
    s.BindBlob(1, h);
    if (!s.Done()) return DbError("revoking a session");
    EndSubscriptionsOf(h);
    return Status::Ok();
  }

  Status SendPasswordReset(const std::string& email_in) {
    std::string email = ToLowerAscii(email_in);
    if (email.empty()) return AuthError("missing-email");
    if (!IsValidEmail(email)) return AuthError("invalid-email");
    std::lock_guard<std::mutex> lock(mu);
    std::string uid;
    {
      Stmt s(db.get(), "SELECT uid FROM accounts WHERE email = ?1");
      s.Bind(1, email);
      if (!s.Row()) return AuthError("user-not-found");
      uid = std::string(s.Text(0));
    }
    std::string code = RandomToken(opt.random_bytes, 18);
    int64_t expires = Now() + opt.reset_code_lifetime_micros;
    if (!Begin()) return DbError("starting a transaction");
    OpenTxn txn(db);
    {
      Stmt d(db.get(), "DELETE FROM reset_codes WHERE expires_us <= ?1");
      d.Bind(1, Now());
      d.Done();
      Stmt s(db.get(), "INSERT INTO reset_codes(code_hash, uid, expires_us) VALUES(?1, ?2, ?3)");
      s.BindBlob(1, Sha256(code)).Bind(2, uid).Bind(3, expires);
      if (!s.Done()) {
        Status st = DbError("storing a reset code");
        Rollback();
        return st;
      }
    }
    mkdir(outbox_dir.c_str(), 0700);
    std::string stamp = FormatTimestamp(Now());
    std::string name;
    for (char c : stamp.substr(0, 19))
      if (c != '-' && c != ':') name += c;
    name = "password-reset-" + name + "-" + RandomAlnum(opt.random_bytes, 8) + ".txt";
    fs::path file = outbox_dir / name;
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    std::string msg = "To: " + email + "\nSubject: Reset your Orvanti password\n\n" +
                      "Someone asked to reset the password of the Orvanti account " + email + ".\n" +
                      "To choose a new password, run\n\n    orvanti-reset-password\n\n" +
                      "and type this code when it asks for it, then the new password:\n\n" +
                      "    Reset code: " + code + "\n\nThe code works once and expires at " +
                      FormatTimestamp(expires).substr(0, 19) + " UTC.\n" +
                      "If you did not ask for this, ignore this message.\n";
    bool written = fd >= 0 && write(fd, msg.data(), msg.size()) == static_cast<ssize_t>(msg.size()) &&
                   fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!written) {
      Rollback();
      unlink(file.c_str());
      return Internal("could not write the reset message into the outbox");
    }
    Status st = Commit();
    if (!st.ok()) unlink(file.c_str());
    return st;
  }

  // ---- documents ----

  static bool CanRead(const std::string& uid, const std::string& coll, const std::string& id, const Json* fields) {
    if (uid.empty()) return false;
    if (coll == "users") return id == uid;
    if (coll == "templates") return true;
    if (IsShortcutCollection(coll)) return fields && OwnerOf(*fields) == uid;
    return false;
  }
  static bool CanWrite(const std::string& uid, const std::string& coll, const std::string& id, const Json* old,
                       const Json& now) {
    if (uid.empty()) return false;
    if (coll == "users") return id == uid;
    if (IsShortcutCollection(coll)) return (!old || OwnerOf(*old) == uid) && OwnerOf(now) == uid;
    return false;
  }
  static bool CanDelete(const std::string& uid, const std::string& coll, const std::string& id, const Json* old) {
    if (uid.empty()) return false;
    if (coll == "users") return id == uid;
    // As the deployed rules: a shortcut's owner is read from the stored
    // document, so deleting a missing shortcut is refused.
    if (IsShortcutCollection(coll)) return old && OwnerOf(*old) == uid;
    return false;
  }
  static bool CanQuery(const std::string& uid, const QuerySpec& q) {
    if (uid.empty()) return false;
    if (q.collection == "templates") return true;
    if (IsShortcutCollection(q.collection)) return q.owner && *q.owner == uid;
    return false;
  }
  static bool CanUpload(const std::string& uid, const std::string& path) { return IsAvatarPathOf(path, uid); }
  static bool CanDownload(const std::string& uid, const std::string& path) {
    if (uid.empty()) return false;
    return IsAvatarPathOf(path, uid) || (path.size() > 10 && path.compare(0, 10, "templates/") == 0);
  }

  // An update (`update`, the request's mustExist): the document must exist; each given top-level
  // field replaces the stored one whole and the others stay. As the deployed
  // rules: a shortcut's update reads the stored owner, so updating a missing
  // shortcut is refused; a missing document the rules let through is
  // "not-found". An update never creates a document.
  Status SetDoc(const std::string& uid, const std::string& coll, const std::string& id, const Json& fields,
                bool merge, bool update) {
    std::lock_guard<std::mutex> lock(mu);
    if (!Begin()) return DbError("starting a transaction");
    OpenTxn txn(db);
    Json old;
    bool existed = LoadDoc(coll, id, &old, nullptr);
    Json now = fields;
    if (update && existed) {
      now = old;
      for (auto it = fields.begin(); it != fields.end(); ++it) now[it.key()] = it.value();
    } else if (merge && existed) {
      now = old;
      MergeFields(&now, fields);
    }
    bool allowed = update && !existed ? !IsShortcutCollection(coll) && CanWrite(uid, coll, id, nullptr, now)
                                      : CanWrite(uid, coll, id, existed ? &old : nullptr, now);
    if (!allowed || (update && !existed)) {
      Rollback();
      return allowed ? Status::Error("not-found", "No document to update: " + coll + "/" + id) : Denied();
    }
    Status st = PutDoc(coll, id, now);
    if (!st.ok()) {
      Rollback();
      return st;
    }
    st = Commit();
    if (!st.ok()) return st;
    Poke();
    NotifyLocal(coll, id, existed ? OwnerOf(old) : std::nullopt, OwnerOf(now));
    return Status::Ok();
  }

  Status DeleteDoc(const std::string& uid, const std::string& coll, const std::string& id) {
    std::lock_guard<std::mutex> lock(mu);
    if (!Begin()) return DbError("starting a transaction");
    OpenTxn txn(db);
    Json old;
    bool existed = LoadDoc(coll, id, &old, nullptr);
    if (!CanDelete(uid, coll, id, existed ? &old : nullptr)) {
      Rollback();
      return Denied();
    }
    if (!existed) {
      Rollback();
      return Status::Ok();
    }
    Stmt s(db.get(), "DELETE FROM documents WHERE collection = ?1 AND id = ?2");
    s.Bind(1, coll).Bind(2, id);
    if (!s.Done()) {
      Status st = DbError("deleting a document");
      Rollback();
      return st;
    }
    Status st = Commit();
    if (!st.ok()) return st;
    Poke();
    NotifyLocal(coll, id, OwnerOf(old), std::nullopt);
    return Status::Ok();
  }

  // ---- objects ----

  Status Upload(const std::string& uid, const std::string& path, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mu);
    if (!CanUpload(uid, path)) return StorageError("unauthorized", "User does not have permission to access '" + path + "'.");
    return PutObject(path, bytes);
  }

  Status PutObject(const std::string& path, const std::string& bytes) {
    Stmt s(db.get(),
           "INSERT INTO objects(path, bytes, content_type, generation) VALUES(?1, ?2, ?3, "
           "(SELECT coalesce(max(generation), 0) + 1 FROM objects)) "
           "ON CONFLICT(path) DO UPDATE SET bytes = excluded.bytes, content_type = excluded.content_type, "
           "generation = excluded.generation");
    s.Bind(1, path).BindBlob(2, bytes).Bind(3, SniffContentType(bytes));
    if (!s.Done()) return DbError("storing an object");
    return Status::Ok();
  }

  Status Download(const std::string& uid, const std::string& path, Json* value) {
    std::lock_guard<std::mutex> lock(mu);
    if (!CanDownload(uid, path))
      return StorageError("unauthorized", "User does not have permission to access '" + path + "'.");
    Stmt s(db.get(), "SELECT bytes, content_type, generation FROM objects WHERE path = ?1");
    s.Bind(1, path);
    if (!s.Row()) return StorageError("object-not-found", "Object '" + path + "' does not exist.");
    *value = Json{{"base64", EncodeBase64(s.Blob(0))},
                  {"contentType", std::string(s.Text(1))},
                  {"generation", std::to_string(s.Int(2))}};
    return Status::Ok();
  }

  // ---- seed ----

  void Seed();
  Status OpenDatabase();
  Status CheckSchemaVersion();
  int64_t SchemaVersion();
  Status Migrate();
};

Connection::Impl::~Impl() {
  std::lock_guard<std::mutex> lock(backend->mu);
  backend->conns.erase(this);
  subs.clear();
}

namespace {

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

}  // namespace

Status Backend::Impl::OpenDatabase() {
  std::string size_doubt;
  Status pre = CheckDatabaseFile(db_path, &size_doubt);
  if (!pre.ok()) return pre;
  // A new database is made here, private, so that SQLite's log and index
  // files (made with the database's mode) are private too.
  int made = open(db_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (made >= 0) {
    fchmod(made, 0600);
    close(made);
  }
  sqlite3* h = nullptr;
  int rc = sqlite3_open_v2(db_path.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  db = Db(h);
  auto damaged = [&](const std::string& why) {
    return Status::Error("data-loss", "The cloud database " + db_path.string() + " is damaged (" + why +
                                          "). It was left untouched; move it away or restore a backup.");
  };
  // Size doubts stand only when SQLite cannot read the file either.
  auto fail = [&](const std::string& what) {
    if (!size_doubt.empty()) return damaged(size_doubt);
    return Status::Error("data-loss", "The cloud database " + db_path.string() + " cannot be used (" + what + ": " +
                                          db.errmsg() + "). It was left untouched.");
  };
  if (rc != SQLITE_OK) return fail("open");
  if (sqlite3_db_readonly(db.get(), "main") == 1)
    return Status::Error("failed-precondition", "The cloud database " + db_path.string() +
                                                    " cannot be used (it can only be read). It was left untouched.");
  sqlite3_busy_timeout(db.get(), 10000);
  // Reading the schema and checking every page first: a damaged file fails
  // here, before anything is written to it.
  {
    Stmt s(db.get(), "SELECT count(*) FROM sqlite_schema");
    if (!s.ok() || !s.Row()) return fail("reading the schema");
  }
  {
    Stmt s(db.get(), "PRAGMA quick_check(1)");
    if (!s.ok() || !s.Row()) return fail("checking the file");
    if (s.Text(0) != "ok") return damaged(size_doubt.empty() ? std::string(s.Text(0)) : size_doubt);
  }
  // Start-up failures name the file (errors of later calls never do).
  auto named = [&](const Status& st) {
    if (st.ok() || st.message().find(db_path.string()) != std::string::npos) return st;
    return Status::Error(st.code(), "The cloud database " + db_path.string() + " cannot be used (" + st.message() +
                                        "). It was left untouched.");
  };
  Status schema = named(CheckSchemaVersion());
  if (!schema.ok()) return schema;
  {
    Stmt s(db.get(), "PRAGMA journal_mode=WAL");
    if (!s.Row() || s.Text(0) != "wal") return fail("switching to WAL mode");
  }
  // FULL: the WAL is synced at every commit, and a write is acknowledged only
  // after its commit, so neither a killed process nor a power cut loses an
  // acknowledged write. It costs about 0.15 ms a commit here; NORMAL would
  // survive a killed process too, but not a power cut.
  if (!db.Exec("PRAGMA synchronous=FULL") || !db.Exec("PRAGMA foreign_keys=OFF")) return fail("setting pragmas");
  return named(Migrate());
}

// Schema versions (PRAGMA user_version):
//   0: empty file; 1: the tables of kSchemaV1; 2: sessions.remembered
//   (kSchemaV2Step).
// A newer version than this build knows is refused rather than guessed at,
// and so is a database of another program (version 0 with tables in it).
// Runs before anything is written to the file.
Status Backend::Impl::CheckSchemaVersion() {
  int64_t v = SchemaVersion();
  if (v < 0) return DbError("reading the schema version");
  if (v > kSchemaVersion)
    return Status::Error("failed-precondition", "The cloud database " + db_path.string() + " has schema version " +
                                                    std::to_string(v) + ", newer than this program (" +
                                                    std::to_string(kSchemaVersion) + "). It was left untouched.");
  if (v == 0) {
    Stmt s(db.get(), "SELECT count(*) FROM sqlite_schema");
    if (!s.Row() || s.Int(0) != 0)
      return Status::Error("failed-precondition", "The file " + db_path.string() +
                                                      " is an SQLite database of another program. It was left untouched.");
  }
  if (v >= 1) {
    Stmt s(db.get(), "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                     "('meta','accounts','sessions','sign_in_failures','reset_codes','documents','objects')");
    if (!s.Row() || s.Int(0) != 7)
      return Status::Error("data-loss", "The cloud database " + db_path.string() +
                                            " lacks tables of its schema version. It was left untouched.");
  }
  if (v >= 2) {
    Stmt s(db.get(), "SELECT count(*) FROM pragma_table_info('sessions') WHERE name = 'remembered'");
    if (!s.Row() || s.Int(0) != 1)
      return Status::Error("data-loss", "The cloud database " + db_path.string() +
                                            " lacks columns of its schema version. It was left untouched.");
  }
  return Status::Ok();
}

int64_t Backend::Impl::SchemaVersion() {
  Stmt s(db.get(), "PRAGMA user_version");
  return s.Row() ? s.Int(0) : -1;
}

// Brings a checked database to kSchemaVersion, one step per version, each in
// the same transaction as its version bump.
Status Backend::Impl::Migrate() {
  if (SchemaVersion() == kSchemaVersion) return Status::Ok();
  if (!Begin()) return DbError("starting the schema migration");
  OpenTxn txn(db);
  if (SchemaVersion() == 0) {
    Stmt s(db.get(), "SELECT count(*) FROM sqlite_schema");
    if (!s.Row() || s.Int(0) != 0) {
      Rollback();
      return Status::Error("failed-precondition", "The file " + db_path.string() +
                                                      " is an SQLite database of another program. It was left untouched.");
    }
    if (!db.Exec(kSchemaV1) || !db.Exec("PRAGMA user_version = 1")) {
      Status st = DbError("creating the schema");
      Rollback();
      return st;
    }
  }
  if (SchemaVersion() == 1) {
    // Sessions of version 1 stay valid but none is remembered: the interface
    // offers the one it kept in the page's storage at its first start.
    if (!db.Exec(kSchemaV2Step) || !db.Exec("PRAGMA user_version = 2")) {
      Status st = DbError("migrating the schema to version 2");
      Rollback();
      return st;
    }
  }
  return Commit();
}

void Backend::Impl::Seed() {
  {
    Stmt s(db.get(), "SELECT 1 FROM meta WHERE key = 'templates_seeded'");
    if (s.Row()) return;
  }
  if (!opt.seed.catalogue) return;
  std::optional<std::string> text = opt.seed.catalogue();
  if (!text) {
    fprintf(stderr, "orvanti-cloud: no template catalogue; templates not seeded\n");
    return;
  }
  Json cat = Json::parse(*text, nullptr, false);
  auto bad = [](const std::string& why) {
    fprintf(stderr, "orvanti-cloud: the template catalogue is malformed (%s); templates not seeded\n", why.c_str());
  };
  if (!cat.is_object() || !cat["active"].is_array() || !cat["premium"].is_array() || !cat["categories"].is_array())
    return bad("needs arrays active, premium and categories");
  auto str = [](const Json& j, const char* k) -> std::optional<std::string> {
    auto it = j.find(k);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto sv = [](const std::string& s) { return Json{{"stringValue", s}}; };
  auto iv = [](int64_t i) { return Json{{"integerValue", std::to_string(i)}}; };
  auto slot = [&](int64_t id, const std::string& img, const std::string& es, const std::string& en) {
    return Json{{"mapValue",
                 {{"fields", {{"id", iv(id)}, {"img", sv(img)}, {"label_es", sv(es)}, {"label_en", sv(en)}}}}}};
  };
  struct Doc {
    std::string id;
    Json fields;
  };
  std::vector<Doc> docs;
  std::vector<std::pair<std::string, std::string>> objects;  // storage path, preview file
  for (const Json& t : cat["active"]) {
    auto id = str(t, "id"), es = str(t, "name_es"), en = str(t, "name_en");
    if (!t.is_object() || !id || !es || !en || !CheckId(*id, "id").empty() || !t.contains("folders") ||
        !t["folders"].is_array())
      return bad("an active entry lacks id, names or folders");
    Json folders = Json::array();
    for (const Json& f : t["folders"]) {
      auto img = str(f, "img"), les = str(f, "label_es"), len = str(f, "label_en");
      if (!f.is_object() || !f.contains("id") || !f["id"].is_number_integer() || !img || !les || !len)
        return bad("a folder of template " + *id + " lacks id, img or labels");
      folders.push_back(slot(f["id"].get<int64_t>(), *img, *les, *len));
    }
    docs.push_back({*id, Json{{"name_es", sv(*es)}, {"name_en", sv(*en)}, {"img_es", sv("")}, {"img_en", sv("")},
                              {"type", iv(0)}, {"folders", {{"arrayValue", {{"values", folders}}}}}}});
  }
  Json cat_folders = Json::array();
  for (const Json& c : cat["categories"]) {
    auto les = str(c, "label_es"), len = str(c, "label_en");
    if (!c.is_object() || !c.contains("id") || !c["id"].is_number_integer() || !les || !len)
      return bad("a category lacks id or labels");
    int64_t id = c["id"].get<int64_t>();
    cat_folders.push_back(slot(id, std::to_string(id) + ".png", *les, *len));
  }
  for (const Json& t : cat["premium"]) {
    auto id = str(t, "id"), es = str(t, "name_es"), en = str(t, "name_en"), ies = str(t, "img_es"),
         ien = str(t, "img_en"), pes = str(t, "preview_es"), pen = str(t, "preview_en");
    if (!t.is_object() || !id || !es || !en || !ies || !ien || !CheckId(*id, "id").empty() || !t.contains("type") ||
        !t["type"].is_number_integer())
      return bad("a premium entry lacks id, names, pictures or type");
    docs.push_back({*id, Json{{"name_es", sv(*es)}, {"name_en", sv(*en)}, {"img_es", sv(*ies)}, {"img_en", sv(*ien)},
                              {"type", iv(t["type"].get<int64_t>())},
                              {"folders", {{"arrayValue", {{"values", cat_folders}}}}}}});
    if (pes && !ies->empty()) objects.push_back({*ies, *pes});
    if (pen && !ien->empty()) objects.push_back({*ien, *pen});
  }
  if (!Begin()) return;
  OpenTxn txn(db);
  for (const Doc& d : docs)
    if (!PutDoc("templates", d.id, d.fields).ok()) return Rollback();
  for (const auto& [path, file] : objects) {
    std::optional<std::string> bytes = opt.seed.preview ? opt.seed.preview(file) : std::nullopt;
    if (!bytes) {
      fprintf(stderr, "orvanti-cloud: seed preview %s is missing; %s not stored\n", file.c_str(), path.c_str());
      continue;
    }
    if (!CheckObjectPath(path).empty() || !PutObject(path, *bytes).ok()) return Rollback();
  }
  if (!db.Exec("INSERT INTO meta(key, value) VALUES('templates_seeded', '1')")) return Rollback();
  if (Commit().ok()) Poke();
}

// ---------------------------------------------------------------------------

std::variant<std::unique_ptr<Backend>, Status> Backend::Open(Options options) {
  auto impl = std::make_unique<Impl>();
  if (!options.now_micros) options.now_micros = SystemNowMicros;
  if (!options.random_bytes) options.random_bytes = SystemRandomBytes;
  impl->opt = std::move(options);
  const fs::path& dir = impl->opt.data_dir;
  if (dir.empty()) return Status::Error("invalid-argument", "No data directory was given for the cloud database.");
  if (Status st = PrepareDataDir(dir); !st.ok()) return st;
  impl->db_path = dir / "cloud.sqlite3";
  impl->notify_path = dir / "cloud.notify";
  impl->outbox_dir = dir / "outbox";
  Status st = impl->OpenDatabase();
  if (!st.ok()) return st;
  {
    std::lock_guard<std::mutex> lock(impl->mu);
    try {
      impl->Seed();
    } catch (const std::exception& e) {
      impl->Rollback();
      fprintf(stderr, "orvanti-cloud: seeding the templates failed: %s\n", e.what());
    }
    impl->data_version = impl->ReadDataVersion();
  }
  impl->notify_fd = open(impl->notify_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (impl->opt.watch_other_processes) {
    if (!impl->opt.add_watch)
      impl->opt.add_watch = [](int fd, const fs::path& path) {
        return inotify_add_watch(fd, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
      };
    const char* failed = nullptr;
    if (impl->notify_fd < 0)
      failed = "opening";
    else if ((impl->inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) < 0)
      failed = "starting inotify for";
    else if ((impl->stop_fd = eventfd(0, EFD_CLOEXEC)) < 0)
      failed = "making a stop signal for";
    else if (impl->opt.add_watch(impl->inotify_fd, impl->notify_path) < 0)
      failed = "watching";
    if (failed) {
      // Only commits by other processes go unnoticed; this process's own
      // changes still reach its listeners.
      fprintf(stderr, "orvanti-cloud: %s %s failed (%s); changes made by other processes will not show\n", failed,
              impl->notify_path.c_str(), strerror(errno));
      if (impl->inotify_fd >= 0) close(impl->inotify_fd);
      if (impl->stop_fd >= 0) close(impl->stop_fd);
      impl->inotify_fd = impl->stop_fd = -1;
    } else {
      Impl* raw = impl.get();
      impl->watcher = std::thread([raw] { raw->WatchLoop(); });
    }
  }
  return std::unique_ptr<Backend>(new Backend(std::move(impl)));
}

Backend::Backend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Backend::~Backend() = default;

const fs::path& Backend::database_path() const { return impl_->db_path; }

std::unique_ptr<Connection> Backend::Connect(EventSink sink) {
  auto c = std::make_unique<Connection::Impl>();
  c->backend = impl_.get();
  c->sink = std::move(sink);
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->conns.insert(c.get());
  }
  return std::unique_ptr<Connection>(new Connection(std::move(c)));
}

Status Backend::CompletePasswordReset(std::string_view code, std::string_view new_password, std::string* email) {
  Impl& b = *impl_;
  std::string uid;
  auto invalid = [] { return AuthError("invalid-action-code"); };
  {
    std::lock_guard<std::mutex> lock(b.mu);
    Stmt s(b.db.get(), "SELECT uid FROM reset_codes WHERE code_hash = ?1 AND expires_us > ?2");
    s.BindBlob(1, Sha256(code)).Bind(2, b.Now());
    if (!s.Row()) return invalid();
    uid = std::string(s.Text(0));
  }
  if (new_password.empty()) return AuthError("missing-password");
  if (Utf16Length(new_password) < 6) return WeakPassword();
  std::string hash = HashPassword(new_password, b.opt.scrypt, b.opt.random_bytes);
  if (hash.empty()) return Internal("password hashing failed");
  std::lock_guard<std::mutex> lock(b.mu);
  if (!b.Begin()) return b.DbError("starting a transaction");
  Impl::OpenTxn txn(b.db);
  Stmt d(b.db.get(), "DELETE FROM reset_codes WHERE code_hash = ?1 AND expires_us > ?2");
  d.BindBlob(1, Sha256(code)).Bind(2, b.Now());
  if (!d.Done() || sqlite3_changes(b.db.get()) != 1) {
    b.Rollback();
    return invalid();
  }
  Stmt u(b.db.get(), "UPDATE accounts SET password_hash = ?1 WHERE uid = ?2");
  u.Bind(1, hash).Bind(2, uid);
  Stmt x(b.db.get(), "DELETE FROM sessions WHERE uid = ?1");
  x.Bind(1, uid);
  Stmt f(b.db.get(), "DELETE FROM sign_in_failures WHERE email = (SELECT email FROM accounts WHERE uid = ?1)");
  f.Bind(1, uid);
  if (!u.Done() || !x.Done() || !f.Done()) {
    Status st = b.DbError("changing the password");
    b.Rollback();
    return st;
  }
  if (email) {
    Stmt e(b.db.get(), "SELECT email FROM accounts WHERE uid = ?1");
    e.Bind(1, uid);
    if (e.Row()) *email = std::string(e.Text(0));
  }
  Status st = b.Commit();
  if (!st.ok()) return st;
  b.Poke();
  b.EndRevokedSubscriptions();
  return st;
}

// ---------------------------------------------------------------------------
// Request dispatch.

namespace {

struct Args {
  const Json& j;
  const std::string& method;
  Status err;

  const Json* Get(const char* name) const {
    auto it = j.find(name);
    return it == j.end() ? nullptr : &*it;
  }
  bool Str(const char* name, std::string* out) {
    const Json* v = Get(name);
    if (!v || !v->is_string()) return Fail(std::string(name) + " must be a string");
    *out = v->get<std::string>();
    return true;
  }
  bool Int(const char* name, int64_t* out) {
    const Json* v = Get(name);
    if (!v || !v->is_number_integer()) return Fail(std::string(name) + " must be an integer");
    *out = v->get<int64_t>();
    return true;
  }
  bool Bool(const char* name, bool* out, bool fallback) {
    const Json* v = Get(name);
    if (!v || v->is_null()) {
      *out = fallback;
      return true;
    }
    if (!v->is_boolean()) return Fail(std::string(name) + " must be a boolean");
    *out = v->get<bool>();
    return true;
  }
  bool Fail(const std::string& msg) {
    err = Invalid(method + ": " + msg);
    return false;
  }
};

bool ParseDocPath(Args& a, std::string* coll, std::string* id) {
  std::string path;
  if (!a.Str("path", &path)) return false;
  size_t slash = path.find('/');
  if (slash == std::string::npos || path.find('/', slash + 1) != std::string::npos)
    return a.Fail("path must be collection/id (two non-empty segments), got \"" + path.substr(0, 100) + "\"");
  *coll = path.substr(0, slash);
  *id = path.substr(slash + 1);
  std::string e = CheckId(*coll, "the collection id");
  if (e.empty()) e = CheckId(*id, "the document id");
  if (!e.empty()) return a.Fail(e);
  return true;
}

bool ParseQuery(Args& a, QuerySpec* q) {
  if (!a.Str("collection", &q->collection)) return false;
  std::string e = CheckId(q->collection, "the collection id");
  if (!e.empty()) return a.Fail(e);
  const Json* w = a.Get("where");
  if (w && !w->is_null()) {
    if (!w->is_object() || !w->contains("field") || !(*w)["field"].is_string() || !w->contains("op") ||
        !(*w)["op"].is_string() || !w->contains("value"))
      return a.Fail("where must be {field, op, value}");
    std::string field = (*w)["field"].get<std::string>();
    std::string op = (*w)["op"].get<std::string>();
    if (op != "==" && op != "!=") return a.Fail("where.op must be \"==\" or \"!=\"");
    q->where_path = SplitFieldPath(field);
    if (q->where_path.empty()) return a.Fail("where.field is not a field path");
    if (field == "__name__") return a.Fail("filters on the document id are not supported");
    std::string err = Canonicalize((*w)["value"], "where.value", &q->where_value);
    if (!err.empty()) return a.Fail(err);
    q->has_where = true;
    q->where_ne = op == "!=";
    if (!q->where_ne && q->where_path.size() == 1 && q->where_path[0] == "id_user" &&
        q->where_value.contains("stringValue"))
      q->owner = q->where_value["stringValue"].get<std::string>();
  }
  const Json* o = a.Get("orderBy");
  if (o && !o->is_null()) {
    if (!o->is_object() || !o->contains("field") || !(*o)["field"].is_string())
      return a.Fail("orderBy must be {field, direction}");
    std::string field = (*o)["field"].get<std::string>();
    Order ord;
    if (field != "__name__") {
      ord.path = SplitFieldPath(field);
      if (ord.path.empty()) return a.Fail("orderBy.field is not a field path");
    }
    auto d = o->find("direction");
    if (d != o->end() && !d->is_null()) {
      if (!d->is_string() || (*d != "asc" && *d != "desc")) return a.Fail("orderBy.direction must be \"asc\" or \"desc\"");
      ord.desc = *d == "desc";
    }
    q->orders.push_back(ord);
  }
  // The store's normal form: explicit orders, then an inequality field not
  // already ordered, then the document id, each in the last order's direction.
  bool last_desc = q->orders.empty() ? false : q->orders.back().desc;
  if (q->has_where && q->where_ne) {
    bool present = false;
    for (const Order& ord : q->orders) present |= ord.path == q->where_path;
    if (!present) q->orders.push_back({q->where_path, last_desc});
  }
  bool has_id = false;
  for (const Order& ord : q->orders) has_id |= ord.path.empty();
  if (!has_id) q->orders.push_back({{}, last_desc});
  return true;
}

Json SessionValue(const Backend::Impl::Session& s) {
  return Json{{"uid", s.uid}, {"email", s.email}, {"refreshToken", s.token}};
}

}  // namespace

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::~Connection() = default;

Json Connection::Handle(const Json& request) {
  Json id = nullptr;
  auto reply_error = [&id](const Status& st) {
    return Json{{"id", id}, {"ok", false}, {"error", {{"code", st.code()}, {"message", st.message()}}}};
  };
  try {
    if (!request.is_object()) return reply_error(BadRequest("the request is not a JSON object"));
    auto idit = request.find("id");
    if (idit == request.end() || !idit->is_number_integer())
      return reply_error(BadRequest("the request has no integer id"));
    id = *idit;
    auto mit = request.find("method");
    if (mit == request.end() || !mit->is_string()) return reply_error(BadRequest("the request has no method name"));
    const std::string method = mit->get<std::string>();
    static const Json kEmpty = Json::object();
    auto ait = request.find("args");
    if (ait != request.end() && !ait->is_object() && !ait->is_null())
      return reply_error(BadRequest(method + ": args must be an object"));
    const Json& args = (ait == request.end() || ait->is_null()) ? kEmpty : *ait;
    auto tit = request.find("token");
    if (tit != request.end() && !tit->is_string() && !tit->is_null())
      return reply_error(BadRequest(method + ": token must be a string or null"));
    std::string token = (tit != request.end() && tit->is_string()) ? tit->get<std::string>() : std::string();

    Backend::Impl& b = *impl_->backend;
    Args a{args, method, {}};
    Json value = nullptr;
    Status st;

    auto caller = [&]() -> std::pair<std::string, std::string> {  // uid ("" signed out), token hash; mu held
      if (token.empty()) return {"", ""};
      std::string h = Sha256(token);
      return {b.UidForTokenHash(h).value_or(""), h};
    };

    if (method.rfind("auth.", 0) == 0) {
      Backend::Impl::Session s;
      std::string email, password, refresh;
      if (method == "auth.createUser" || method == "auth.signIn") {
        bool remember = false;
        if (!a.Str("email", &email) || !a.Str("password", &password) || !a.Bool("remember", &remember, false))
          return reply_error(a.err);
        st = method == "auth.createUser" ? b.CreateUser(email, password, remember, &s)
                                         : b.SignIn(email, password, remember, &s);
        if (st.ok()) value = SessionValue(s);
      } else if (method == "auth.resume") {
        const Json* r = a.Get("refreshToken");
        if (r && !r->is_string() && !r->is_null()) return reply_error(Invalid(method + ": refreshToken must be a string"));
        bool found = false;
        st = b.Resume((r && r->is_string()) ? r->get<std::string>() : std::string(), &s, &found);
        if (st.ok() && found) value = SessionValue(s);
      } else if (method == "auth.restore") {
        if (!a.Str("refreshToken", &refresh)) return reply_error(a.err);
        st = b.Restore(refresh, &s);
        if (st.ok()) value = SessionValue(s);
      } else if (method == "auth.signOut") {
        const Json* r = a.Get("refreshToken");
        if (r && !r->is_string() && !r->is_null()) return reply_error(Invalid(method + ": refreshToken must be a string"));
        refresh = (r && r->is_string()) ? r->get<std::string>() : token;
        if (!refresh.empty()) st = b.SignOut(refresh);
      } else if (method == "auth.sendPasswordReset") {
        if (!a.Str("email", &email)) return reply_error(a.err);
        st = b.SendPasswordReset(email);
      } else {
        return reply_error(BadRequest("unknown method " + method.substr(0, 100)));
      }
    } else if (method == "store.get" || method == "store.set" || method == "store.delete" ||
               method == "store.listenDoc") {
      std::string coll, doc;
      int64_t sub = 0;
      if (method == "store.listenDoc" && !a.Int("sub", &sub)) return reply_error(a.err);
      if (!ParseDocPath(a, &coll, &doc)) return reply_error(a.err);
      if (method == "store.set") {
        bool merge = false;
        const Json* f = a.Get("fields");
        if (!f) return reply_error(Invalid(method + ": fields must be an object of field values"));
        Json fields;
        std::string err = CanonicalizeFields(*f, "", &fields);
        if (!err.empty()) return reply_error(Invalid(method + ": " + err));
        bool must_exist = false;
        if (!a.Bool("merge", &merge, false) || !a.Bool("mustExist", &must_exist, false)) return reply_error(a.err);
        if (merge && must_exist) return reply_error(Invalid(method + ": merge and mustExist exclude each other"));
        std::string uid;
        {
          std::lock_guard<std::mutex> lock(b.mu);
          uid = caller().first;
        }
        st = b.SetDoc(uid, coll, doc, fields, merge, must_exist);
      } else if (method == "store.delete") {
        std::string uid;
        {
          std::lock_guard<std::mutex> lock(b.mu);
          uid = caller().first;
        }
        st = b.DeleteDoc(uid, coll, doc);
      } else {
        std::lock_guard<std::mutex> lock(b.mu);
        auto [uid, th] = caller();
        Json fields;
        std::string text;
        bool exists = b.LoadDoc(coll, doc, &fields, &text);
        if (!Backend::Impl::CanRead(uid, coll, doc, exists ? &fields : nullptr)) {
          st = Denied();
        } else if (method == "store.get") {
          value = Json{{"exists", exists}, {"id", doc}};
          if (exists) value["fields"] = std::move(fields);
        } else if (impl_->subs.count(sub)) {
          st = Invalid(method + ": subscription " + std::to_string(sub) + " is already in use");
        } else {
          Subscription s;
          s.sub = sub;
          s.collection = coll;
          s.doc_id = doc;
          s.uid = uid;
          s.token_hash = th;
          s.last = Backend::Impl::DocBody(doc, exists ? &text : nullptr);
          Backend::Impl::Emit(impl_.get(), s);
          impl_->subs.emplace(sub, std::move(s));
        }
      }
    } else if (method == "store.listenQuery") {
      int64_t sub = 0;
      QuerySpec q;
      if (!a.Int("sub", &sub) || !ParseQuery(a, &q)) return reply_error(a.err);
      std::lock_guard<std::mutex> lock(b.mu);
      auto [uid, th] = caller();
      if (!Backend::Impl::CanQuery(uid, q)) {
        st = Denied();
      } else if (impl_->subs.count(sub)) {
        st = Invalid(method + ": subscription " + std::to_string(sub) + " is already in use");
      } else {
        Subscription s;
        s.sub = sub;
        s.is_query = true;
        s.collection = q.collection;
        s.query = std::move(q);
        s.uid = uid;
        s.token_hash = th;
        s.last = b.QueryBody(s.query);
        Backend::Impl::Emit(impl_.get(), s);
        impl_->subs.emplace(sub, std::move(s));
      }
    } else if (method == "store.unlisten") {
      int64_t sub = 0;
      if (!a.Int("sub", &sub)) return reply_error(a.err);
      std::lock_guard<std::mutex> lock(b.mu);
      impl_->subs.erase(sub);
    } else if (method == "storage.upload") {
      std::string path, b64, bytes;
      if (!a.Str("path", &path) || !a.Str("base64", &b64)) return reply_error(a.err);
      if (path.empty())
        return reply_error(StorageError("invalid-root-operation",
                                        "The operation 'uploadString' cannot be performed on a root reference."));
      std::string e = CheckObjectPath(path);
      if (!e.empty()) return reply_error(Invalid(method + ": " + e));
      if (!DecodeBase64(b64, &bytes))
        return reply_error(StorageError("invalid-format", "String does not match format 'base64'."));
      std::string uid;
      {
        std::lock_guard<std::mutex> lock(b.mu);
        uid = caller().first;
      }
      st = b.Upload(uid, path, bytes);
      if (st.ok()) value = Json{{"fullPath", path}};
    } else if (method == "storage.download") {
      std::string path;
      if (!a.Str("path", &path)) return reply_error(a.err);
      if (path.empty()) return reply_error(StorageError("object-not-found", "Object '' does not exist."));
      std::string e = CheckObjectPath(path);
      if (!e.empty()) return reply_error(Invalid(method + ": " + e));
      std::string uid;
      {
        std::lock_guard<std::mutex> lock(b.mu);
        uid = caller().first;
      }
      st = b.Download(uid, path, &value);
    } else {
      return reply_error(BadRequest("unknown method " + method.substr(0, 100)));
    }
    if (!st.ok()) return reply_error(st);
    return Json{{"id", id}, {"ok", true}, {"value", std::move(value)}};
  } catch (const std::exception& e) {
    return reply_error(Internal(std::string("internal error: ") + e.what()));
  }
}

// ---------------------------------------------------------------------------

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

namespace {
std::optional<std::string> ReadWholeFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
bool IsPlainFileName(std::string_view f) {
  if (f.empty() || f.size() > 255 || f[0] == '.') return false;
  for (char c : f)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
  return true;
}
}  // namespace

SeedSource SeedFromDirectory(fs::path dir) {
  SeedSource s;
  s.catalogue = [dir] { return ReadWholeFile(dir / "templates.json"); };
  s.preview = [dir](std::string_view file) -> std::optional<std::string> {
    if (!IsPlainFileName(file)) return std::nullopt;
    return ReadWholeFile(dir / "previews" / std::string(file));
  };
  return s;
}

}  // namespace orvanti::cloud
