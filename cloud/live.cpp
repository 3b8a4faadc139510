#include "cloud/live.h"

#include <cassert>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "cloud/rows.h"
#include "cloud/rules.h"
#include "cloud/sessions.h"
#include "common/reply.h"

namespace orvanti::cloud {

namespace {

std::string Event(const char* name, int64_t sub, const std::string& body) {
  return std::string("{\"event\":\"") + name + "\",\"sub\":" + std::to_string(sub) + "," + body + "}";
}

}  // namespace

void Emit(Listener* c, const Subscription& s) {
  if (c->sink) c->sink(Event("snapshot", s.sub, s.changes ? RenderDocs(s.docs) : s.last));
}

Status EmitFirstQuerySnapshot(Database& db, Listener* c, Subscription& s) {
  if (s.changes) {
    if (Status st = QueryDocs(db, s.query, &s.docs); !st.ok()) return st;
  } else if (Status st = QueryBody(db, s.query, &s.last); !st.ok()) {
    return st;
  }
  Emit(c, s);
  return Status::Ok();
}

std::optional<std::string> ChangesBody(const std::vector<ResultDoc>& before, const std::vector<ResultDoc>& after) {
  std::unordered_map<std::string_view, size_t> was;  // id -> index in `before`
  was.reserve(before.size());
  for (size_t i = 0; i < before.size(); ++i) was.emplace(before[i].id, i);
  std::vector<bool> kept(before.size(), false);
  std::string docs;
  size_t last_kept = 0;
  bool any_kept = false;
  for (size_t i = 0; i < after.size(); ++i) {
    auto it = was.find(after[i].id);
    if (it != was.end()) {
      kept[it->second] = true;
      if (before[it->second].text == after[i].text) {
        if (any_kept && it->second < last_kept) return std::nullopt;
        last_kept = it->second;
        any_kept = true;
        continue;
      }
    }
    if (!docs.empty()) docs += ',';
    docs += "{\"index\":" + std::to_string(i) + ",\"id\":" + Dump(Json(after[i].id)) + ",\"fields\":";
    docs += after[i].text;
    docs += '}';
  }
  std::string removed;
  for (size_t i = 0; i < before.size(); ++i) {
    if (kept[i]) continue;
    if (!removed.empty()) removed += ',';
    removed += Dump(Json(before[i].id));
  }
  return "\"changes\":{\"removed\":[" + removed + "],\"docs\":[" + docs + "],\"size\":" +
         std::to_string(after.size()) + "}";
}

void EmitError(Listener* c, int64_t sub, const Status& st) {
  if (c->sink) c->sink(Dump(Json{{"event", "snapshotError"}, {"sub", sub}, {"error", common::ErrorObject(st)}}));
}

// Re-runs one subscription and delivers its result when it changed.
// `*keep` turns false when the subscription must end: its document now
// exists but its account may not read it (a shortcut id taken over by
// another account after a delete); the error event has then been delivered.
// A stored row that cannot be read fails it (the caller ends it).
Status LiveQueries::Reevaluate(Database& db, Listener* c, Subscription& s, bool* keep) {
  *keep = true;
  std::string body;
  if (s.is_query && s.changes) {
    std::vector<ResultDoc> docs;
    if (Status st = QueryDocs(db, s.query, &docs); !st.ok()) return st;
    if (docs == s.docs) return Status::Ok();
    std::optional<std::string> changes = ChangesBody(s.docs, docs);
    s.docs = std::move(docs);
    if (!changes) {
      Emit(c, s);
    } else if (c->sink) {
      c->sink(Event("snapshotChanges", s.sub, *changes));
    }
    return Status::Ok();
  }
  if (s.is_query) {
    if (Status st = QueryBody(db, s.query, &body); !st.ok()) return st;
  } else {
    Json fields;
    std::string text;
    bool exists = false;
    if (Status st = LoadDoc(db, s.collection, s.doc_id, &exists, &fields, &text); !st.ok()) return st;
    if (exists && !CanRead(s.uid, s.collection, s.doc_id, &fields)) {
      EmitError(c, s.sub, Denied());
      *keep = false;
      return Status::Ok();
    }
    body = DocBody(s.doc_id, exists ? &text : nullptr);
  }
  if (body == s.last) return Status::Ok();
  s.last = std::move(body);
  Emit(c, s);
  return Status::Ok();
}

// Re-runs the subscriptions of every connection that `affects` selects,
// removing those that ended.
template <typename Pred>
void LiveQueries::ReevaluateWhere(Database& db, Pred affects) {
  for (Listener* c : listeners_)
    for (auto it = Subs(db, c).begin(); it != Subs(db, c).end();) {
      bool keep = true;
      if (affects(it->second)) {
        // A stored row that cannot be read ends the subscription with an
        // error rather than a wrong result; the write that led here stands.
        if (Status st = Reevaluate(db, c, it->second, &keep); !st.ok()) {
          EmitError(c, it->first, st);
          keep = false;
        }
      }
      it = keep ? std::next(it) : Subs(db, c).erase(it);
    }
  CheckSubscriptionsCurrent(db);
}

Status LiveQueries::Commit(Database& db, Transaction& txn, const Change& change) {
  // Tokens handed out while the disk was full are stored with the first
  // write that succeeds.
  const bool deferred = db.rotations_deferred;
  Status st = ApplyDeferredRotations(db);
  if (st.ok()) st = txn.Commit();
  if (!st.ok()) {
    txn.Rollback();
    db.rotations_deferred = deferred;  // the rollback kept them waiting
    return st;
  }
  db.Poke();
  if (change.sessions_ended || deferred) EndRevokedSubscriptions(db);
  ReevaluateAffected(db, change);
  return st;
}

// Re-runs the subscriptions that `change.document` or `change.documents`
// can affect: those of the same collection, and of them the document's own
// subscriptions, the queries without an owner filter, and those whose owner
// is the old or new one.
void LiveQueries::ReevaluateAffected(Database& db, const Change& change) {
  if (!change.document && change.documents.empty()) return;
  const auto affects = [](const Subscription& s, const Change::Document& d) {
    if (s.collection != d.collection) return false;
    if (!s.is_query) return d.id.empty() || s.doc_id == d.id;
    return !s.query.owner || s.query.owner == d.old_owner || s.query.owner == d.new_owner;
  };
  ReevaluateWhere(db, [&](const Subscription& s) {
    if (change.document && affects(s, *change.document)) return true;
    for (const Change::Document& d : change.documents)
      if (affects(s, d)) return true;
    return false;
  });
}

void LiveQueries::NoteCurrent(Database& db) {
  data_version_ = db.ReadDataVersion();
  counters_.emplace();
  if (!db.ReadChangeCounters(&*counters_)) counters_.reset();
}

// After another process's commit: its sessions may have been revoked (a
// sign-out, a password reset signs every session of the account out), so
// subscriptions whose session is gone end first. Then the documents it
// changed are known by the change counters that moved since the last look,
// one (collection, owner) pair each, '' standing for no owner (and so, to be
// sure, for the owner ""). The data version is read before the counters, and
// the counters before the queries re-run, so a commit that slips in between
// is either seen here or moves the data version again for the next round.
void LiveQueries::OtherProcessCommitted(Database& db) {
  int64_t v = db.ReadDataVersion();
  if (v == data_version_) return;
  data_version_ = v;
  EndRevokedSubscriptions(db);
  ChangeCounters now;
  const bool read = db.ReadChangeCounters(&now);
  if (!read || !counters_) {
    counters_.reset();
    if (read) counters_ = std::move(now);
    ReevaluateWhere(db, [](const Subscription&) { return true; });
    return;
  }
  Change change;
  const auto moved = [&](const std::pair<std::string, std::string>& pair) {
    change.documents.push_back({pair.first, std::string(), std::nullopt, pair.second});
  };
  auto was = counters_->begin();
  for (const auto& [pair, n] : now) {
    while (was != counters_->end() && was->first < pair) moved((was++)->first);  // gone: taken as moved
    if (was != counters_->end() && was->first == pair) {
      if (was->second != n) moved(pair);
      ++was;
    } else {
      moved(pair);
    }
  }
  for (; was != counters_->end(); ++was) moved(was->first);
  counters_ = std::move(now);
  if (change.documents.empty()) {
    CheckSubscriptionsCurrent(db);  // nothing of documents changed
    return;
  }
  ReevaluateAffected(db, change);
}

void LiveQueries::EndRevokedSubscriptions(Database& db) {
  for (Listener* c : listeners_)
    for (auto it = Subs(db, c).begin(); it != Subs(db, c).end();) {
      if (!it->second.token_hash.empty() && UidForTokenHash(db, it->second.token_hash) != it->second.uid) {
        EmitError(c, it->first, Denied());
        it = Subs(db, c).erase(it);
      } else {
        ++it;
      }
    }
}

// The current body of a subscription, read afresh.
Status LiveQueries::Body(Database& db, const Subscription& s, std::string* body) {
  if (s.is_query) return QueryBody(db, s.query, body);
  std::string text;
  bool exists = false;
  Status st = LoadDoc(db, s.collection, s.doc_id, &exists, nullptr, &text);
  *body = DocBody(s.doc_id, exists ? &text : nullptr);
  return st;
}

// Debug builds: every registered subscription's `last` is the current
// result of its query, unless another process committed since this one
// last looked (the watcher is about to re-run what that changed). The
// version and every result are read in one read transaction, so a commit
// landing meanwhile is either wholly seen (and the check left out) or not.
void LiveQueries::CheckSubscriptionsCurrent(Database& db) {
#ifndef NDEBUG
  if (!sqlite3_get_autocommit(db.get()) || !db.Exec("BEGIN")) return;
  if (db.ReadDataVersion() == data_version_)
    for (Listener* c : listeners_)
      for (auto& [n, s] : Subs(db, c)) {
        std::string body;
        assert(Body(db, s, &body).ok() && body == (s.changes ? RenderDocs(s.docs) : s.last));
      }
  db.Exec("COMMIT");
#else
  (void)db;
#endif
}

}  // namespace orvanti::cloud
