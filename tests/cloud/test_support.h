// Helpers shared by the backend's tests: a fresh data directory per test, a
// connection whose events are recorded, and short forms of the typed values.
#ifndef ORVANTI_CLOUD_TEST_SUPPORT_H_
#define ORVANTI_CLOUD_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cloud/backend.h"
#include "cloud/sqlite.h"
#include "tools/cloud_client.h"

namespace orvanti::cloud::testing {

using Json = nlohmann::json;
namespace fs = std::filesystem;

inline Json S(const std::string& v) { return Json{{"stringValue", v}}; }
inline Json I(int64_t v) { return Json{{"integerValue", std::to_string(v)}}; }
inline Json D(double v) { return Json{{"doubleValue", v}}; }
inline Json T(const std::string& rfc3339) { return Json{{"timestampValue", rfc3339}}; }
inline Json B(bool v) { return Json{{"booleanValue", v}}; }
inline Json N() { return Json{{"nullValue", nullptr}}; }
inline Json M(Json fields) {
  if (fields.is_null()) fields = Json::object();
  return Json{{"mapValue", {{"fields", std::move(fields)}}}};
}
inline Json A(std::vector<Json> values) { return Json{{"arrayValue", {{"values", std::move(values)}}}}; }

// A directory under $TMPDIR removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "orvanti-cloud-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Collects the events of one connection; thread-safe (the watcher thread
// delivers other processes' changes).
class EventLog {
 public:
  EventSink Sink() {
    return [this](std::string e) {
      std::lock_guard<std::mutex> lock(mu_);
      // A malformed event is a fault of its own, never an exception thrown
      // back into the backend (which could hide it as an error reply).
      Json parsed = Json::parse(e, nullptr, false);
      if (parsed.is_discarded()) ADD_FAILURE() << "malformed event: " << e.substr(0, 200);
      events_.push_back(std::move(parsed));
      cv_.notify_all();
    };
  }
  std::vector<Json> Take() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Json> out;
    out.swap(events_);
    return out;
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_.size();
  }
  // Waits until `pred` holds for some recorded event (a generous bound so a
  // missing notification fails instead of hanging; not a speed check).
  template <typename Pred>
  bool WaitFor(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, limit, [&] {
      for (const Json& e : events_)
        if (pred(e)) return true;
      return false;
    });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Json> events_;
};

// Options for a test backend: cheap scrypt, a settable clock, no watcher
// thread unless asked for.
inline Options TestOptions(const fs::path& dir, std::shared_ptr<int64_t> clock = nullptr) {
  Options o;
  o.data_dir = dir;
  o.scrypt = {4, 8, 1};
  o.watch_other_processes = false;
  if (clock) o.now_micros = [clock] { return *clock; };
  return o;
}

inline std::unique_ptr<Backend> OpenOrDie(Options o) {
  auto r = Backend::Open(std::move(o));
  if (auto* st = std::get_if<Status>(&r)) {
    ADD_FAILURE() << "Open failed: " << st->message;
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<Backend>>(r));
}

// One page's connection, reached through the app's own envelope parser and
// call dispatch (tools/cloud_client.h), with its event log and a counter for
// request ids.
struct Client {
  EventLog log;
  std::unique_ptr<tools::CloudClient> conn;
  std::string token;  // the session used by Call; empty = signed out
  int64_t next_id = 1;

  explicit Client(Backend& b) : conn(std::make_unique<tools::CloudClient>(b, log.Sink())) {}

  Json Call(const std::string& method, Json args = Json::object()) {
    Json req = {{"id", next_id++}, {"method", method}, {"args", std::move(args)}};
    if (!token.empty()) req["token"] = token;
    return conn->Call(req);
  }
  // Signs up (or in, when the address exists) and keeps the session.
  std::string SignUp(const std::string& email, const std::string& password = "secret1") {
    Json r = Call("auth.createUser", {{"email", email}, {"password", password}});
    if (!r["ok"].get<bool>()) r = Call("auth.signIn", {{"email", email}, {"password", password}});
    EXPECT_TRUE(r["ok"].get<bool>()) << r.dump();
    if (!r["ok"].get<bool>()) return "";
    token = r["value"]["refreshToken"].get<std::string>();
    return r["value"]["uid"].get<std::string>();
  }
  Json Set(const std::string& path, Json fields, bool merge = false) {
    return Call("store.set", {{"path", path}, {"fields", std::move(fields)}, {"merge", merge}});
  }
  Json Get(const std::string& path) { return Call("store.get", {{"path", path}}); }
};

inline std::string Code(const Json& reply) {
  if (reply.value("ok", false)) return "";
  return reply["error"]["code"].get<std::string>();
}
inline std::string Message(const Json& reply) {
  if (reply.value("ok", false)) return "";
  return reply["error"]["message"].get<std::string>();
}

// The ids of a query snapshot event's documents, in order.
inline std::vector<std::string> Ids(const Json& snapshot) {
  std::vector<std::string> ids;
  for (const Json& d : snapshot["docs"]) ids.push_back(d["id"].get<std::string>());
  return ids;
}

// A shortcut document of `uid` as the board writes it.
inline Json Shortcut(const std::string& uid, const std::string& edit_date, const std::string& label = "x") {
  return Json{{"edit_date", T(edit_date)}, {"icon", S("")},        {"id_folder", I(2)},
              {"id_user", S(uid)},         {"label", S(label)}, {"url", S("https://example.org/" + label)}};
}

// The whole `documents` and `objects` content of a database, read with a
// connection of its own: to show that a refused operation changed nothing.
inline std::string DumpDatabase(const fs::path& db_file) {
  sqlite3* h = nullptr;
  sqlite3_open_v2(db_file.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
  Db db(h);
  std::string out;
  Stmt d(db.get(), "SELECT collection, id, fields FROM documents ORDER BY collection, id");
  while (d.Row()) out += std::string(d.Text(0)) + "/" + std::string(d.Text(1)) + " " + std::string(d.Text(2)) + "\n";
  Stmt o(db.get(), "SELECT path, hex(bytes) FROM objects ORDER BY path");
  while (o.Row()) out += "object " + std::string(o.Text(0)) + " " + std::string(o.Text(1)) + "\n";
  return out;
}

}  // namespace orvanti::cloud::testing

#endif  // ORVANTI_CLOUD_TEST_SUPPORT_H_
