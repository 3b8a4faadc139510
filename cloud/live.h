// Live queries: the subscriptions of every connection, the notification
// rounds that keep them current, and Commit, the one write path: every write
// and every revocation of the layers above (documents, accounts, objects,
// seed) commits through it, so that other processes are told and the
// affected subscriptions notified in the same way each time. Layered on rows,
// query, sessions and rules.
//
// Subscription states (docs/backend-schema.md):
//   registered: in its listener's table; `last` holds the body of the
//     snapshot last delivered, and it always equals the result of its query
//     or document at the data version this process last looked at (checked
//     in debug builds after every notification round). A query
//     subscription opened for changes holds that result document by
//     document in `docs` instead, and after its first snapshot is sent only
//     what changed against it.
//   ended: removed from the table, after which nothing is delivered
//     (unlisten, the connection's destruction, or a snapshotError after its
//     session was revoked or its document became unreadable to it).
//
// Threads: everything here runs with the database's lock held: each call
// gets the database it works under (the backend's one) and requires its
// lock, which guards the tables too. So events reach each sink in commit
// order and a subscription removed under the lock never fires again.
#ifndef ORVANTI_CLOUD_LIVE_H_
#define ORVANTI_CLOUD_LIVE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cloud/database.h"
#include "cloud/query.h"

namespace orvanti::cloud {

struct Subscription {
  int64_t sub = 0;
  bool is_query = false;
  std::string collection;
  std::string doc_id;
  QuerySpec query;
  std::string uid;         // the account it was opened for
  std::string token_hash;  // the session it was opened with
  std::string last;        // body of the last snapshot delivered (not kept with `changes`)
  // Query subscriptions only: whether notifications after the first carry
  // only what changed (a snapshotChanges event), and then the result last
  // delivered, in its order.
  bool changes = false;
  std::vector<ResultDoc> docs;
};

// One connection's subscriptions and where its events go. The sink is
// called with the lock held and must not call back into the backend. The
// table is reached only through LiveQueries::Subs, which requires the lock.
// Non-copyable.
class Listener {
 public:
  explicit Listener(std::function<void(std::string event_json)> s) : sink(std::move(s)) {}
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  const std::function<void(std::string event_json)> sink;

 private:
  friend class LiveQueries;
  std::map<int64_t, Subscription> subs_;
};

// Delivers the subscription's `last` (with `changes`, its `docs`) as a
// snapshot event.
void Emit(Listener* c, const Subscription& s);
// Reads a new query subscription's result into `s` and delivers it whole.
Status EmitFirstQuerySnapshot(Database& db, Listener* c, Subscription& s) REQUIRES(db.mu);
// The body of a snapshotChanges event taking a page from the result `before`
// to `after`: `"changes":{"removed":[ids],"docs":[{index, id, fields}],
// "size":n}`, where docs are those added or changed, with their index in
// `after`, in ascending index order. Nullopt when the documents that did not
// change are not in the same order in both (the whole result goes then).
std::optional<std::string> ChangesBody(const std::vector<ResultDoc>& before, const std::vector<ResultDoc>& after);
// Delivers a snapshotError event for subscription `sub`.
void EmitError(Listener* c, int64_t sub, const Status& st);

// What one commit changed, for the round of notifications after it.
struct Change {
  // A document written or deleted, with its owner before and after. An
  // empty id (never a document's: ids are checked) stands for some
  // documents of the collection with those owners, not known which: every
  // document subscription of the collection is then re-run.
  struct Document {
    std::string collection, id;
    std::optional<std::string> old_owner, new_owner;
  };
  std::optional<Document> document;
  // Several documents written in one commit (a batch); every subscription
  // they can affect is re-run once.
  std::vector<Document> documents;
  // Sessions were deleted or replaced (sign-out, a password reset, a new
  // remembered sign-in, a resume): the subscriptions opened with a session
  // that no longer exists end.
  bool sessions_ended = false;
};

// The listeners of one backend. Its tables are guarded by the lock of the
// backend's database, which every member is handed and requires.
// Non-copyable.
class LiveQueries {
 public:
  LiveQueries() = default;
  LiveQueries(const LiveQueries&) = delete;
  LiveQueries& operator=(const LiveQueries&) = delete;

  // `db` is there for the lock it requires: the one that guards the tables.
  void Add(Database& db, Listener* c) REQUIRES(db.mu) {
    (void)db;
    listeners_.insert(c);
  }
  void Remove(Database& db, Listener* c) REQUIRES(db.mu) {
    (void)db;
    listeners_.erase(c);
  }
  // A listener's subscriptions by the ids its page chose.
  std::map<int64_t, Subscription>& Subs(Database& db, Listener* c) REQUIRES(db.mu) {
    (void)db;
    return c->subs_;
  }

  // The one write path: commits `txn`, tells other processes (the poke),
  // then notifies: the subscriptions of ended sessions end, and those that
  // `change.document` or `change.documents` can affect (the document's own, the queries without an
  // owner filter, and those whose owner is the old or new one) are re-run,
  // each delivering only when its result changed. A failed commit changes
  // nothing and notifies no one.
  Status Commit(Database& db, Transaction& txn, const Change& change) REQUIRES(db.mu);

  // Another process may have committed: when the data version moved, the
  // subscriptions of revoked sessions end, and those that the documents'
  // change counters which moved since this process last read them can
  // affect are re-run (all of them when the counters cannot be read).
  void OtherProcessCommitted(Database& db) REQUIRES(db.mu);

  // Notes the data version and the change counters as they are now (at
  // start): later moves of them are what OtherProcessCommitted acts on.
  void NoteCurrent(Database& db) REQUIRES(db.mu);

 private:
  Status Reevaluate(Database& db, Listener* c, Subscription& s, bool* keep) REQUIRES(db.mu);
  template <typename Pred>
  void ReevaluateWhere(Database& db, Pred affects) REQUIRES(db.mu);
  void ReevaluateAffected(Database& db, const Change& change) REQUIRES(db.mu);
  void EndRevokedSubscriptions(Database& db) REQUIRES(db.mu);
  Status Body(Database& db, const Subscription& s, std::string* body) REQUIRES(db.mu);
  void CheckSubscriptionsCurrent(Database& db) REQUIRES(db.mu);

  // Guarded by the lock of the database every member is handed.
  std::set<Listener*> listeners_;
  int64_t data_version_ = 0;
  // The change counters read with data_version_; unknown when they could not
  // be read (the next round then re-runs everything).
  std::optional<ChangeCounters> counters_;
};

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_LIVE_H_
