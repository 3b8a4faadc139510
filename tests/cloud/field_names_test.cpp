// Field names that need quoting on their way into SQLite's JSON paths: control
// characters, NUL, quotes and backslashes behave as any other name in
// filters and orders, top-level and nested; no error names a file of this
// machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/backend.h"
#include "cloud/sqlite.h"
#include "tests/cloud/test_support.h"

namespace orvanti::cloud {
namespace {

using namespace orvanti::cloud::testing;

TEST(FieldNames, ControlCharactersAndQuotesFilterAndOrderAsAnyOtherName) {
  const std::vector<std::string> names = {
      "plain", "n\nl", "x\x1fy", std::string("nul\0inside", 10), "tab\there", "quote\"d", "back\\slash",
      "\x7f" "del",
  };
  TempDir dir;
  auto b = OpenOrDie(TestOptions(dir.path()));
  ASSERT_TRUE(b);
  Client c(*b);
  const std::string uid = c.SignUp("ana@example.com");
  for (size_t n = 0; n < names.size(); ++n) {
    const std::string& name = names[n];
    SCOPED_TRACE(Json(name).dump());
    const std::string kind = n % 2 ? "links" : "folders";
    // Three documents with the field (top level and inside a map), one without.
    const std::string p = "n" + std::to_string(n) + "-";
    for (int i = 0; i < 3; ++i) {
      Json f = Shortcut(uid, "2026-01-01T00:00:00Z", std::to_string(i));
      f[name] = I(10 - i);
      f["m"] = M(Json{{name, S(std::string(1, static_cast<char>('a' + i)))}});
      ASSERT_EQ(Code(c.Set(kind + "/" + p + std::to_string(i), f)), "");
    }
    ASSERT_EQ(Code(c.Set(kind + "/" + p + "without", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");

    const Json mine = {{"field", "id_user"}, {"op", "=="}, {"value", S(uid)}};
    struct Query {
      const char* what;
      Json order_by;
      std::vector<std::string> ids;
    };
    const Query queries[] = {
        {"ordered on the name", {{"field", name}, {"direction", "asc"}}, {p + "2", p + "1", p + "0"}},
        {"ordered on m.<name>", {{"field", "m." + name}, {"direction", "desc"}}, {p + "2", p + "1", p + "0"}},
    };
    int64_t sub = static_cast<int64_t>(n) * 10;
    for (const Query& q : queries) {
      SCOPED_TRACE(q.what);
      c.log.Take();
      Json r = c.Call("store.listenQuery", {{"sub", ++sub}, {"collection", kind}, {"where", mine}, {"orderBy", q.order_by}});
      ASSERT_EQ(Code(r), "") << Message(r);
      std::vector<Json> ev = c.log.Take();
      ASSERT_EQ(ev.size(), 1u);
      EXPECT_EQ(Ids(ev[0]), q.ids);
    }
    // A filter on the name, over templates (stored as the seed stores them).
    {
      sqlite3* h = nullptr;
      ASSERT_EQ(sqlite3_open(b->database_path().c_str(), &h), SQLITE_OK);
      Db db(h);
      sqlite3_busy_timeout(h, 5000);
      for (const auto& [id, fields] : std::vector<std::pair<std::string, Json>>{
               {p + "one", Json{{name, I(1)}}}, {p + "zero", Json{{name, I(0)}}}, {p + "none", Json{{"x", I(1)}}}}) {
        Stmt s(db.get(), "INSERT INTO documents(collection, id, owner, fields, update_us) VALUES('templates', ?1, NULL, ?2, 0)");
        s.Bind(1, id).Bind(2, fields.dump());
        ASSERT_TRUE(s.Done()) << db.errmsg();
      }
    }
    c.log.Take();
    Json r = c.Call("store.listenQuery", {{"sub", ++sub},
                                          {"collection", "templates"},
                                          {"where", {{"field", name}, {"op", "!="}, {"value", I(0)}}}});
    ASSERT_EQ(Code(r), "") << Message(r);
    std::vector<Json> ev = c.log.Take();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(Ids(ev[0]), std::vector<std::string>{p + "one"});
    EXPECT_EQ(ev[0].dump().find(dir.path().string()), std::string::npos);
  }
}

}  // namespace
}  // namespace orvanti::cloud
