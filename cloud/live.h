// Live queries: the subscriptions of every connection and the notification
// rounds that keep them current. Layered on rows, query, sessions and rules;
// the layers above (documents, accounts) call in after their commits.
//
// Subscription states (docs/backend-schema.md):
//   registered: in its listener's table; `last` holds the body of the
//     snapshot last delivered, and it always equals the result of its query
//     or document at the data version this process last looked at (checked
//     in debug builds after every notification round).
//   ended: removed from the table, after which nothing is delivered
//     (unlisten, the connection's destruction, or a snapshotError after its
//     session was revoked or its document became unreadable to it).
//
// Threads: everything here runs with the database's lock held, so events
// reach each sink in commit order and a subscription removed under the lock
// never fires again.
#ifndef ORVANTI_CLOUD_LIVE_H_
#define ORVANTI_CLOUD_LIVE_H_

#include <cassert>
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
  std::string last;        // body of the last snapshot delivered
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

// Delivers the subscription's `last` as a snapshot event.
void Emit(Listener* c, const Subscription& s);
// Delivers a snapshotError event for subscription `sub`.
void EmitError(Listener* c, int64_t sub, const Status& st);

// The listeners of one backend. Non-copyable.
class LiveQueries {
 public:
  explicit LiveQueries(Database& db) : db_(db) {}
  LiveQueries(const LiveQueries&) = delete;
  LiveQueries& operator=(const LiveQueries&) = delete;

  // The live queries run under the lock of the database they were made
  // with: a caller holding `db`'s lock, the same database, holds theirs
  // (checked in debug builds). Tells the thread-safety analysis so.
  void SharesLockOf(const Database& db) const REQUIRES(db.mu) ASSERT_CAPABILITY(db_.mu) {
    assert(&db == &db_);
    (void)db;
  }

  void Add(Listener* c) REQUIRES(db_.mu) { listeners_.insert(c); }
  void Remove(Listener* c) REQUIRES(db_.mu) { listeners_.erase(c); }
  // A listener's subscriptions by the ids its page chose.
  std::map<int64_t, Subscription>& Subs(Listener* c) REQUIRES(db_.mu) { return c->subs_; }

  // After a local commit to coll/id whose owner was `old_owner` and is now
  // `new_owner`: re-runs the subscriptions the change can affect (the
  // document's own, the queries without an owner filter, and those whose
  // owner is the old or new one); each delivers only when its result changed.
  void NotifyLocal(const std::string& coll, const std::string& id, const std::optional<std::string>& old_owner,
                   const std::optional<std::string>& new_owner) REQUIRES(db_.mu);

  // After one local commit of several documents: as NotifyLocal for each
  // change, with every affected subscription re-run once.
  struct LocalChange {
    std::string coll, id;
    std::optional<std::string> old_owner, new_owner;
  };
  void NotifyLocalMany(const std::vector<LocalChange>& changes) REQUIRES(db_.mu);

  // Ends, with permission-denied, every subscription whose session no longer
  // exists.
  void EndRevokedSubscriptions() REQUIRES(db_.mu);

  // Ends every subscription opened with this session (it was revoked).
  void EndSubscriptionsOf(const std::string& token_hash) REQUIRES(db_.mu);

  // Another process may have committed: when the data version moved, the
  // subscriptions of revoked sessions end and every other one is re-run.
  void OtherProcessCommitted() REQUIRES(db_.mu);

  // Notes the data version this process looked at last (at start).
  void SetDataVersion(int64_t v) REQUIRES(db_.mu) { data_version_ = v; }

 private:
  bool Reevaluate(Listener* c, Subscription& s) REQUIRES(db_.mu);
  template <typename Pred>
  void ReevaluateWhere(Pred affects) REQUIRES(db_.mu);
  std::string Body(const Subscription& s) REQUIRES(db_.mu);
  void CheckSubscriptionsCurrent() REQUIRES(db_.mu);

  Database& db_;
  std::set<Listener*> listeners_ GUARDED_BY(db_.mu);
  int64_t data_version_ GUARDED_BY(db_.mu) = 0;
};

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_LIVE_H_
