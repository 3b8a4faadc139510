// The backend's live queries.

#include "tests/cloud/backend_fixture.h"

namespace orvanti::cloud {
namespace {

// ------------------------------------------------------------ live queries

using LiveQueries = BackendTest;

TEST_F(LiveQueries, WholeResultFirstThenAfterEveryChangeBeforeTheWriteSettles) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  ASSERT_EQ(Code(c.Set("links/old", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  ASSERT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "");
  std::vector<Json> ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u) << "the first result arrives before the reply";
  EXPECT_EQ(ev[0]["event"], "snapshot");
  EXPECT_EQ(ev[0]["sub"], 1);
  EXPECT_EQ(Ids(ev[0]), std::vector<std::string>{"old"});

  ASSERT_EQ(Code(c.Set("links/new", Shortcut(uid, "2026-06-01T00:00:00Z"))), "");
  ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u) << "the change arrives before the write's reply";
  EXPECT_EQ(Ids(ev[0]), (std::vector<std::string>{"new", "old"}));

  // Writes that leave the result as it was deliver nothing.
  ASSERT_EQ(Code(c.Set("links/new", Shortcut(uid, "2026-06-01T00:00:00Z"))), "");
  ASSERT_EQ(Code(c.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  ASSERT_EQ(Code(c.Set("folders/f", Shortcut(uid, "2026-06-01T00:00:00Z"))), "");
  EXPECT_TRUE(c.log.Take().empty());

  ASSERT_EQ(Code(c.Set("links/old", {{"edit_date", T("2026-07-01T00:00:00Z")}}, true)), "");
  ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(Ids(ev[0]), (std::vector<std::string>{"old", "new"})) << "an edit reorders";

  ASSERT_EQ(Code(c.Call("store.delete", {{"path", "links/new"}})), "");
  ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(Ids(ev[0]), std::vector<std::string>{"old"});

  ASSERT_EQ(Code(c.Call("store.unlisten", {{"sub", 1}})), "");
  ASSERT_EQ(Code(c.Set("links/third", Shortcut(uid, "2026-08-01T00:00:00Z"))), "");
  EXPECT_TRUE(c.log.Take().empty()) << "a cancelled subscription is silent";
}

TEST_F(LiveQueries, AnotherConnectionsWritesReachTheSubscriptionBeforeTheyAreAcknowledged) {
  Client board(*backend_), second(*backend_);
  const std::string uid = board.SignUp("ana@example.com");
  second.SignUp("ana@example.com");
  ASSERT_EQ(Code(board.Call("store.listenDoc", {{"sub", 7}, {"path", "users/" + uid}})), "");
  std::vector<Json> ev = board.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0], (Json{{"event", "snapshot"}, {"sub", 7}, {"exists", false}, {"id", uid}}));
  ASSERT_EQ(Code(second.Set("users/" + uid, {{"settings", M({{"lang", S("en")}})}}, true)), "");
  ev = board.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_TRUE(ev[0]["exists"].get<bool>());
  EXPECT_EQ(ev[0]["fields"]["settings"], M({{"lang", S("en")}}));
  EXPECT_TRUE(second.log.Take().empty());

  // A connection that is gone delivers nothing and its subscriptions end.
  board.conn.reset();
  ASSERT_EQ(Code(second.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  EXPECT_EQ(board.log.size(), 0u);
}

TEST_F(LiveQueries, SubscriptionIdsAreUniquePerConnection) {
  Client a(*backend_), b(*backend_);
  const std::string uid = a.SignUp("ana@example.com");
  b.SignUp("ana@example.com");
  ASSERT_EQ(Code(a.Call("store.listenDoc", {{"sub", 1}, {"path", "users/" + uid}})), "");
  EXPECT_EQ(Code(a.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "invalid-argument");
  EXPECT_EQ(Code(b.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "");
}

TEST_F(LiveQueries, SignOutEndsTheSessionsSubscriptionsWithAnError) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  ASSERT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(3, "archivos", uid))), "");
  c.log.Take();
  ASSERT_EQ(Code(c.Call("auth.signOut", {{"refreshToken", c.token}})), "");
  std::vector<Json> ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["event"], "snapshotError");
  EXPECT_EQ(ev[0]["error"]["code"], "permission-denied");
  Client d(*backend_);
  d.SignUp("ana@example.com");
  ASSERT_EQ(Code(d.Set("archivos/x", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  EXPECT_TRUE(c.log.Take().empty());
}

TEST_F(LiveQueries, ADocumentTakenOverByAnotherAccountEndsTheSubscription) {
  Client owner(*backend_), intruder(*backend_);
  const std::string uid = owner.SignUp("ana@example.com");
  const std::string them = intruder.SignUp("bea@example.com");
  ASSERT_EQ(Code(owner.Set("links/x", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  ASSERT_EQ(Code(owner.Call("store.listenDoc", {{"sub", 1}, {"path", "links/x"}})), "");
  ASSERT_EQ(Code(owner.Call("store.delete", {{"path", "links/x"}})), "");
  std::vector<Json> ev = owner.log.Take();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_FALSE(ev[1]["exists"].get<bool>());
  ASSERT_EQ(Code(intruder.Set("links/x", Shortcut(them, "2026-02-02T00:00:00Z", "theirs"))), "");
  ev = owner.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["event"], "snapshotError");
  EXPECT_EQ(ev[0].dump().find("theirs"), std::string::npos);
  ASSERT_EQ(Code(intruder.Set("links/x", {{"label", S("again")}}, true)), "");
  EXPECT_TRUE(owner.log.Take().empty());
}

}  // namespace
}  // namespace orvanti::cloud
