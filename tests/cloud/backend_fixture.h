// The fixture the backend's tests share: a backend on a fresh data directory
// with the catalogue seed and a clock the test moves, and raw access to its
// database file for what the rules would refuse.
#ifndef ORVANTI_CLOUD_BACKEND_FIXTURE_H_
#define ORVANTI_CLOUD_BACKEND_FIXTURE_H_

#include "cloud/backend.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <random>
#include <regex>
#include <set>

#include "cloud/sqlite.h"
#include "tests/cloud/test_support.h"
#include "cloud/value.h"

namespace orvanti::cloud {
namespace {

using namespace orvanti::cloud::testing;

constexpr int64_t kSecond = 1000 * 1000;

// Preview bytes the test seed answers for a file name.
inline std::string FakePreview(std::string_view file) { return std::string("\xFF\xD8\xFF\xE0", 4) + std::string(file); }

// The template documents the artwork generator made of art/catalogue.json
// (the build writes them into the source tree before the tests run).
inline fs::path GeneratedSeedDocuments() { return fs::path(ORVANTI_SOURCE_DIR) / "ui/public/seed/template-documents.json"; }

// The generated template documents with FakePreview bytes for every object.
inline SeedSource CatalogueSeed() {
  SeedSource s;
  s.documents = [] { return std::optional<std::string>(ReadFile(GeneratedSeedDocuments())); };
  s.preview = [](std::string_view f) { return std::optional<std::string>(FakePreview(f)); };
  return s;
}

// The board's query of one kind of shortcut, as a listenQuery's arguments.
inline Json ShortcutQuery(int64_t sub, const std::string& kind, const std::string& uid) {
  return {{"sub", sub},
          {"collection", kind},
          {"where", {{"field", "id_user"}, {"op", "=="}, {"value", S(uid)}}},
          {"orderBy", {{"field", "edit_date"}, {"direction", "desc"}}}};
}

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }

  void Open(bool seed = true) {
    Options o = TestOptions(dir_.path(), clock_);
    if (seed) {
      ASSERT_TRUE(fs::exists(GeneratedSeedDocuments()))
          << GeneratedSeedDocuments() << " is missing: build first (the artwork generator writes it)";
      o.seed = CatalogueSeed();
    }
    backend_ = OpenOrDie(std::move(o));
    ASSERT_TRUE(backend_);
  }
  void Close() { backend_.reset(); }
  fs::path DbFile() const { return dir_.path() / "cloud.sqlite3"; }

  // Stores a document as it is, bypassing the access rules (templates are
  // maintained outside the system).
  void PutRaw(const std::string& coll, const std::string& id, const Json& fields) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(DbFile().c_str(), &h), SQLITE_OK);
    Db db(h);
    sqlite3_busy_timeout(db.get(), 5000);
    Json canon;
    ASSERT_EQ(CanonicalizeFields(fields, "", &canon).message, "");
    Stmt s(db.get(), "INSERT OR REPLACE INTO documents(collection, id, owner, fields, update_us) VALUES(?1, ?2, NULL, ?3, 0)");
    s.Bind(1, coll).Bind(2, id).Bind(3, canon.dump());
    ASSERT_TRUE(s.Done()) << db.errmsg();
  }
  // Stores a row as it is, fields text included (not even JSON if so given).
  void PutRawText(const std::string& coll, const std::string& id, const std::string& owner, const std::string& text) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(DbFile().c_str(), &h), SQLITE_OK);
    Db db(h);
    Stmt s(db.get(), "INSERT INTO documents(collection, id, owner, fields, update_us) VALUES(?1, ?2, ?3, ?4, 0)");
    s.Bind(1, coll).Bind(2, id).Bind(3, owner).Bind(4, text);
    ASSERT_TRUE(s.Done()) << db.errmsg();
  }
  void DeleteRaw(const std::string& coll, const std::string& id) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(DbFile().c_str(), &h), SQLITE_OK);
    Db db(h);
    Stmt s(db.get(), "DELETE FROM documents WHERE collection = ?1 AND id = ?2");
    s.Bind(1, coll).Bind(2, id);
    ASSERT_TRUE(s.Done());
  }

  // The first snapshot of a query, taken through a subscription that is
  // then cancelled.
  Json FirstResult(Client& c, Json query_args) {
    static int64_t sub = 1000;
    query_args["sub"] = ++sub;
    c.log.Take();
    Json r = c.Call("store.listenQuery", query_args);
    EXPECT_TRUE(r["ok"].get<bool>()) << r.dump();
    std::vector<Json> ev = c.log.Take();
    c.Call("store.unlisten", {{"sub", sub}});
    EXPECT_EQ(ev.size(), 1u);
    return ev.empty() ? Json() : ev[0];
  }

  TempDir dir_;
  // A clock the test moves; it starts at the real time, which the reset tool
  // (a separate process) uses.
  std::shared_ptr<int64_t> clock_ = std::make_shared<int64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  std::unique_ptr<Backend> backend_;
};

}  // namespace
}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_BACKEND_FIXTURE_H_
