// The backend's live queries.

#include <functional>
#include <set>

#include "cloud/live.h"
#include "tests/cloud/backend_fixture.h"

namespace orvanti::cloud {
namespace {

// ------------------------------------------------------------ live queries

using LiveQueries = BackendTest;

// Each test drives a backend through one or more Client connections and reads what their
// subscriptions delivered from the connection's event log. Take() empties that log, so a check
// sees only the events since the previous Take(), and an empty log means silence. No test waits
// for an event: whatever a call causes must already be in the log when the call returns.
// ApplyChanges rebuilds a result from incremental events so it can be compared with whole ones,
// and the last test checks the text of such an event body directly.
TEST_F(LiveQueries, WholeResultFirstThenAfterEveryChangeBeforeTheWriteSettles) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  // Stored before the query starts, so that the first result has something to show.
  ASSERT_EQ(Code(c.Set("links/old", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  ASSERT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "");
  std::vector<Json> ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u) << "the first result arrives before the reply";
  EXPECT_EQ(ev[0]["event"], "snapshot");
  EXPECT_EQ(ev[0]["sub"], 1);
  EXPECT_EQ(Ids(ev[0]), std::vector<std::string>{"old"});

  // The later edit_date puts this document ahead of the older one: the result is ordered newest
  // first.
  ASSERT_EQ(Code(c.Set("links/new", Shortcut(uid, "2026-06-01T00:00:00Z"))), "");
  ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u) << "the change arrives before the write's reply";
  EXPECT_EQ(Ids(ev[0]), (std::vector<std::string>{"new", "old"}));

  // Writes that leave the result as it was deliver nothing.
  ASSERT_EQ(Code(c.Set("links/new", Shortcut(uid, "2026-06-01T00:00:00Z"))), "");
  // Neither this document nor the next belongs to the queried collection. The folder has the same
  // owner and date as links/new, so only its collection keeps it out of the result.
  ASSERT_EQ(Code(c.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  ASSERT_EQ(Code(c.Set("folders/f", Shortcut(uid, "2026-06-01T00:00:00Z"))), "");
  EXPECT_TRUE(c.log.Take().empty());

  // A merge that sends only the date. The owner field stays as stored, so the document still
  // matches the query and only its place changes.
  ASSERT_EQ(Code(c.Set("links/old", {{"edit_date", T("2026-07-01T00:00:00Z")}}, true)), "");
  ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(Ids(ev[0]), (std::vector<std::string>{"old", "new"})) << "an edit reorders";

  ASSERT_EQ(Code(c.Call("store.delete", {{"path", "links/new"}})), "");
  ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(Ids(ev[0]), std::vector<std::string>{"old"});

  // The write that follows would change the result, so the empty log shows that the subscription
  // has ended and not that there was nothing to report.
  ASSERT_EQ(Code(c.Call("store.unlisten", {{"sub", 1}})), "");
  ASSERT_EQ(Code(c.Set("links/third", Shortcut(uid, "2026-08-01T00:00:00Z"))), "");
  EXPECT_TRUE(c.log.Take().empty()) << "a cancelled subscription is silent";
}

TEST_F(LiveQueries, ACommitIsAppliedWholeOrNotAtAllAndDeliversOneSnapshot) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  Client other(*backend_);
  const std::string them = other.SignUp("bea@example.com");
  ASSERT_EQ(Code(c.Set("links/old", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  ASSERT_EQ(Code(other.Set("links/theirs", Shortcut(them, "2026-01-01T00:00:00Z"))), "");
  ASSERT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "");
  // Drops the first result, so that the count below covers the commit alone.
  c.log.Take();

  const auto set = [](const std::string& path, const Json& fields) { return Json{{"path", path}, {"fields", fields}}; };
  // Three of the four writes touch the queried collection, taking the result from old to b, a
  // (March before February). A backend that notified after each write would deliver several
  // snapshots with half-applied states in between. The merge into the user document shows that one
  // commit may span collections.
  const Json writes = Json::array({set("links/a", Shortcut(uid, "2026-02-01T00:00:00Z")),
                                   set("links/b", Shortcut(uid, "2026-03-01T00:00:00Z")),
                                   Json{{"path", "links/old"}, {"delete", true}},
                                   Json{{"path", "users/" + uid},
                                        {"fields", {{"nombre", S("Ana")}}},
                                        {"merge", true}}});
  ASSERT_EQ(Code(c.Call("store.commit", {{"writes", writes}})), "");
  std::vector<Json> ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u) << "one snapshot for the whole commit, before its reply";
  EXPECT_EQ(Ids(ev[0]), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(c.Get("users/" + uid)["value"]["fields"], (Json{{"nombre", S("Ana")}}));

  // One refused write (another's shortcut) refuses the commit: nothing of it is applied.
  const Json refused = Json::array(
      {set("links/c", Shortcut(uid, "2026-04-01T00:00:00Z")), Json{{"path", "links/theirs"}, {"delete", true}}});
  // The permitted write to links/c comes first in the batch and the forbidden delete second.
  // Applying writes as they are checked would leave links/c behind, so all of them must be decided
  // before any is kept.
  EXPECT_EQ(Code(c.Call("store.commit", {{"writes", refused}})), "permission-denied");
  EXPECT_TRUE(c.log.Take().empty());
  EXPECT_TRUE(other.Get("links/theirs")["value"]["exists"].get<bool>());

  // In turn: writes that are not an array, a path that names only a collection, a delete combined
  // with merge, and a write with neither fields nor delete.
  for (const Json& bad : {Json{{"writes", "x"}}, Json{{"writes", Json::array({Json{{"path", "links"}}})}},
                          Json{{"writes", Json::array({Json{{"path", "links/x"}, {"delete", true}, {"merge", true}}})}},
                          Json{{"writes", Json::array({Json{{"path", "links/x"}}})}}}) {
    EXPECT_EQ(Code(c.Call("store.commit", bad)), "invalid-argument") << bad.dump();
  }
  // Each of these 501 writes would be allowed by itself, since the caller owns every document, so
  // it is their number that gets the commit refused.
  Json many = Json::array();
  for (int i = 0; i < 501; i++)
    many.push_back(set("links/m" + std::to_string(i), Shortcut(uid, "2026-05-01T00:00:00Z")));
  EXPECT_EQ(Code(c.Call("store.commit", {{"writes", many}})), "invalid-argument");

  // The owner's list holds nothing of the refused commits.
  ASSERT_EQ(Code(c.Set("links/d", Shortcut(uid, "2026-06-01T00:00:00Z"))), "");
  // This event carries the whole result. Links/c and the links/m documents name this account as
  // owner, so any that had been stored would be listed here beside d, b and a.
  ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(Ids(ev[0]), (std::vector<std::string>{"d", "b", "a"}));
}

TEST_F(LiveQueries, AnotherConnectionsWritesReachTheSubscriptionBeforeTheyAreAcknowledged) {
  Client board(*backend_), second(*backend_);
  const std::string uid = board.SignUp("ana@example.com");
  // The address already has an account, so SignUp falls back to signing in. Both connections then
  // act for the same uid with separate sessions.
  second.SignUp("ana@example.com");
  ASSERT_EQ(Code(board.Call("store.listenDoc", {{"sub", 7}, {"path", "users/" + uid}})), "");
  std::vector<Json> ev = board.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  // A missing document still gives a first snapshot. Comparing the whole event also shows that it
  // has no fields member when exists is false.
  EXPECT_EQ(ev[0], (Json{{"event", "snapshot"}, {"sub", 7}, {"exists", false}, {"id", uid}}));
  // A merge into a missing document creates it, which turns exists to true for the subscriber.
  ASSERT_EQ(Code(second.Set("users/" + uid, {{"settings", M({{"lang", S("en")}})}}, true)), "");
  ev = board.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_TRUE(ev[0]["exists"].get<bool>());
  EXPECT_EQ(ev[0]["fields"]["settings"], M({{"lang", S("en")}}));
  // The writing connection has no subscription of its own, so it gets only its reply.
  EXPECT_TRUE(second.log.Take().empty());

  // A connection that is gone delivers nothing and its subscriptions end.
  board.conn.reset();
  // The log is a separate member of Client and outlives the connection, so it can still be read
  // after the reset to show that nothing more arrived.
  ASSERT_EQ(Code(second.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  EXPECT_EQ(board.log.size(), 0u);
}

TEST_F(LiveQueries, SubscriptionIdsAreUniquePerConnection) {
  Client a(*backend_), b(*backend_);
  const std::string uid = a.SignUp("ana@example.com");
  b.SignUp("ana@example.com");
  ASSERT_EQ(Code(a.Call("store.listenDoc", {{"sub", 1}, {"path", "users/" + uid}})), "");
  // Id 1 is already held by a document subscription. Document and query subscriptions share one
  // set of ids within a connection, as an event names its subscription by sub alone.
  EXPECT_EQ(Code(a.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "invalid-argument");
  EXPECT_EQ(Code(b.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "");
}

TEST_F(LiveQueries, SignOutEndsTheSessionsSubscriptionsWithAnError) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  ASSERT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(3, "archivos", uid))), "");
  c.log.Take();
  // The query is still open here. The client is told with an error event that it has ended,
  // instead of being left with a result that silently stops updating.
  ASSERT_EQ(Code(c.Call("auth.signOut", {{"refreshToken", c.token}})), "");
  std::vector<Json> ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["event"], "snapshotError");
  EXPECT_EQ(ev[0]["error"]["code"], "permission-denied");
  // Signs in to the same account on a new connection. The document written next would match the
  // old query, so c's empty log shows that a new session does not revive the subscription.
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
  // The log was not emptied after listenDoc, so it holds the first snapshot and then the one for
  // the delete. A deleted document does not end the subscription.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_FALSE(ev[1]["exists"].get<bool>());
  // After the delete the path is free, so the other account may create it. The owner may no longer
  // read what is stored there, so the subscription has to end instead of delivering the new
  // fields.
  ASSERT_EQ(Code(intruder.Set("links/x", Shortcut(them, "2026-02-02T00:00:00Z", "theirs"))), "");
  ev = owner.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["event"], "snapshotError");
  // Shortcut puts the label into both label and url, so searching the whole event text would find
  // either one leaking.
  EXPECT_EQ(ev[0].dump().find("theirs"), std::string::npos);
  // A further change brings no second error: the first one ended the subscription for good.
  ASSERT_EQ(Code(intruder.Set("links/x", {{"label", S("again")}}, true)), "");
  EXPECT_TRUE(owner.log.Take().empty());
}

// A page's copy of a query result kept from snapshotChanges events: the
// removed and changed documents dropped, each changed one put at its index.
// Fails the test when an event does not fit the copy.
void ApplyChanges(const Json& changes, std::vector<Json>* docs) {
  std::set<std::string> drop;
  for (const Json& id : changes["removed"]) drop.insert(id.get<std::string>());
  // At this point drop holds only the removed ids. An id the copy lacks, or one listed twice,
  // makes this count smaller than the list and fails the check.
  size_t removed = 0;
  for (const Json& d : *docs) removed += drop.count(d["id"].get<std::string>());
  EXPECT_EQ(removed, changes["removed"].size()) << "removes only what the copy holds";
  // Added only after the count, so changed documents are not taken for removals. Ids new to the
  // copy match nothing in the erase and do no harm.
  for (const Json& d : changes["docs"]) drop.insert(d["id"].get<std::string>());
  std::erase_if(*docs, [&](const Json& d) { return drop.count(d["id"].get<std::string>()) > 0; });
  // Each index is a place in the finished result, so the documents must come in ascending index
  // order. To get e, a, f from a copy holding a, e goes in at 0 and then f at 2; f first would
  // point past the end.
  for (const Json& d : changes["docs"]) {
    const size_t at = d["index"].get<size_t>();
    // An index equal to the size is valid and appends.
    ASSERT_LE(at, docs->size());
    // The index is left out, so that entries keep the same shape as those of a whole snapshot and
    // the two can be compared directly.
    docs->insert(docs->begin() + static_cast<std::ptrdiff_t>(at), Json{{"id", d["id"]}, {"fields", d["fields"]}});
  }
  EXPECT_EQ(docs->size(), changes["size"].get<size_t>());
}

TEST_F(LiveQueries, ASubscriptionForChangesKeepsItsCopyEqualToTheWholeResult) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  Client other(*backend_);
  const std::string them = other.SignUp("bea@example.com");
  // The day is taken from the letter, a giving 2026-01-01 and d giving 2026-01-04, so the result
  // starts as d, c, b, a.
  for (const std::string id : {"a", "b", "c", "d"})
    ASSERT_EQ(Code(c.Set("links/" + id, Shortcut(uid, "2026-01-0" + std::string(1, char(id[0] - 'a' + '1')) + "T00:00:00Z", id))), "");
  Json changes_query = ShortcutQuery(1, "links", uid);
  changes_query["changes"] = true;
  ASSERT_EQ(Code(c.Call("store.listenQuery", changes_query)), "");
  // The same query without changes, on the same connection. Its whole results are the reference
  // for the copy.
  ASSERT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(2, "links", uid))), "");
  std::vector<Json> ev = c.log.Take();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0]["event"], "snapshot") << "the first result is whole";
  std::vector<Json> copy(ev[0]["docs"].begin(), ev[0]["docs"].end());

  const auto set = [](const std::string& path, const Json& fields) { return Json{{"path", path}, {"fields", fields}}; };
  struct Step {
    const char* what;
    std::function<Json()> write;
    size_t changed;  // documents sent as added or changed
    size_t removed;
  };
  // The steps run in order and each builds on the result the one before left. From d, c, b, a the
  // single writes lead to a, d, c, f, e. A moved document counts as one changed document and no
  // removal.
  const Step steps[] = {
      {"an add at the front", [&] { return c.Set("links/e", Shortcut(uid, "2026-02-01T00:00:00Z", "e")); }, 1, 0},
      {"an add in the middle", [&] { return c.Set("links/f", Shortcut(uid, "2026-01-02T12:00:00Z", "f")); }, 1, 0},
      {"a change that keeps the place", [&] { return c.Set("links/c", {{"label", S("see")}}, true); }, 1, 0},
      {"a change that moves the last to the front",
       [&] { return c.Set("links/a", {{"edit_date", T("2026-03-01T00:00:00Z")}}, true); }, 1, 0},
      {"a change that moves one back",
       [&] { return c.Set("links/e", {{"edit_date", T("2025-12-01T00:00:00Z")}}, true); }, 1, 0},
      {"a delete", [&] { return c.Call("store.delete", {{"path", "links/b"}}); }, 0, 1},
      {"a batch: two adds, a move, a delete",
       [&] {
         // Takes a, d, c, f, e to g, a, c, e, d, h. Sent are g at 0, d at 4 and h at 5, with f as
         // removed; a, c and e keep their relative order and are not sent.
         return c.Call("store.commit",
                       {{"writes", Json::array({set("links/g", Shortcut(uid, "2026-04-01T00:00:00Z", "g")),
                                                set("links/h", Shortcut(uid, "2025-01-01T00:00:00Z", "h")),
                                                Json{{"path", "links/d"}, {"fields", {{"edit_date", T("2025-06-01T00:00:00Z")}}}, {"merge", true}},
                                                Json{{"path", "links/f"}, {"delete", true}}})}});
       },
       3, 1},
      {"a delete of everything",
       [&] {
         // Built when the step runs, not when the table is made: copy is captured by reference and
         // by then holds the six documents left by the batch.
         Json writes = Json::array();
         for (const Json& d : copy) writes.push_back(Json{{"path", "links/" + d["id"].get<std::string>()}, {"delete", true}});
         return c.Call("store.commit", {{"writes", writes}});
       },
       0, 6},
      {"an add to the empty result", [&] { return c.Set("links/i", Shortcut(uid, "2026-05-01T00:00:00Z", "i")); }, 1, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(Code(step.write()), "");
    ev = c.log.Take();
    ASSERT_EQ(ev.size(), 2u);
    // Picks the events by their sub, so the order in which the two subscriptions are served does
    // not matter.
    const Json& changes = ev[0]["sub"] == 1 ? ev[0] : ev[1];
    const Json& whole = ev[0]["sub"] == 2 ? ev[0] : ev[1];
    EXPECT_EQ(whole["event"], "snapshot") << "a subscription that did not ask gets whole results";
    ASSERT_EQ(changes["event"], "snapshotChanges");
    EXPECT_EQ(changes["changes"]["docs"].size(), step.changed);
    EXPECT_EQ(changes["changes"]["removed"].size(), step.removed);
    ApplyChanges(changes["changes"], &copy);
    EXPECT_EQ(Json(copy), whole["docs"]);
  }

  // Writes that leave the result as it was, or touch another account's, deliver nothing.
  ASSERT_EQ(Code(c.Set("links/i", Shortcut(uid, "2026-05-01T00:00:00Z", "i"))), "");
  // Same collection but another owner, so it lies outside both queries.
  ASSERT_EQ(Code(other.Set("links/theirs", Shortcut(them, "2026-05-01T00:00:00Z"))), "");
  EXPECT_TRUE(c.log.Take().empty());

  Json malformed = ShortcutQuery(3, "links", uid);
  malformed["changes"] = "yes";
  EXPECT_EQ(Code(c.Call("store.listenQuery", malformed)), "invalid-argument");
}

TEST(QueryChanges, DocumentsThatDidNotChangeButSwappedPlacesSendTheWholeResult) {
  const std::vector<ResultDoc> before = {{"a", "{}"}, {"b", "{}"}, {"c", "{}"}};
  // With no document's fields changed there is nothing to send as changed, and a list of removals
  // and insertions could not express the swap. No value means that a whole result is needed.
  EXPECT_FALSE(ChangesBody(before, {{"b", "{}"}, {"a", "{}"}, {"c", "{}"}}).has_value());
  // Here c changed as well as moved. Without it a and b are still in their old order, so one
  // document at index 0 describes the new result.
  EXPECT_EQ(ChangesBody(before, {{"c", "{\"x\":1}"}, {"a", "{}"}, {"b", "{}"}}),
            "\"changes\":{\"removed\":[],\"docs\":[{\"index\":0,\"id\":\"c\",\"fields\":{\"x\":1}}],\"size\":3}");
}

}  // namespace
}  // namespace orvanti::cloud
