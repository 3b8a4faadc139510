#include "cloud/live.h"

#include <cassert>
#include <exception>
#include <iterator>

#include "cloud/rows.h"
#include "cloud/rules.h"
#include "cloud/sessions.h"

namespace orvanti::cloud {

void Emit(Listener* c, const Subscription& s) {
  if (c->sink) c->sink("{\"event\":\"snapshot\",\"sub\":" + std::to_string(s.sub) + "," + s.last + "}");
}

void EmitError(Listener* c, int64_t sub, const Status& st) {
  if (c->sink)
    c->sink(Dump(Json{{"event", "snapshotError"},
                      {"sub", sub},
                      {"error", {{"code", st.code()}, {"message", st.message()}}}}));
}

namespace {
void EmitDenied(Listener* c, int64_t sub) { EmitError(c, sub, Denied()); }
}  // namespace

// Re-runs one subscription and delivers its result when it changed.
// Returns false when the subscription must end: its document now exists
// but its account may not read it (a shortcut id taken over by another
// account after a delete). The error event has then been delivered.
bool LiveQueries::Reevaluate(Listener* c, Subscription& s) {
  std::string body;
  if (s.is_query) {
    body = QueryBody(db_, s.query);
  } else {
    Json fields;
    std::string text;
    bool exists = LoadDoc(db_, s.collection, s.doc_id, &fields, &text);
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
void LiveQueries::ReevaluateWhere(Pred affects) {
  for (Listener* c : listeners_)
    for (auto it = Subs(c).begin(); it != Subs(c).end();) {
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
      it = keep ? std::next(it) : Subs(c).erase(it);
    }
  CheckSubscriptionsCurrent();
}

void LiveQueries::NotifyLocal(const std::string& coll, const std::string& id,
                              const std::optional<std::string>& old_owner,
                              const std::optional<std::string>& new_owner) {
  ReevaluateWhere([&](const Subscription& s) {
    if (s.collection != coll) return false;
    if (!s.is_query) return s.doc_id == id;
    return !s.query.owner || s.query.owner == old_owner || s.query.owner == new_owner;
  });
}

void LiveQueries::NotifyLocalMany(const std::vector<LocalChange>& changes) {
  ReevaluateWhere([&](const Subscription& s) {
    for (const LocalChange& c : changes) {
      if (s.collection != c.coll) continue;
      if (!s.is_query ? s.doc_id == c.id
                      : !s.query.owner || s.query.owner == c.old_owner || s.query.owner == c.new_owner)
        return true;
    }
    return false;
  });
}

// After another process's commit: its sessions may have been revoked (a
// password reset signs every session of the account out), so subscriptions
// whose session is gone end first; every other one is re-run.
void LiveQueries::OtherProcessCommitted() {
  int64_t v = db_.ReadDataVersion();
  if (v == data_version_) return;
  data_version_ = v;
  EndRevokedSubscriptions();
  ReevaluateWhere([](const Subscription&) { return true; });
}

void LiveQueries::EndRevokedSubscriptions() {
  for (Listener* c : listeners_)
    for (auto it = Subs(c).begin(); it != Subs(c).end();) {
      if (!it->second.token_hash.empty() && UidForTokenHash(db_, it->second.token_hash) != it->second.uid) {
        EmitDenied(c, it->first);
        it = Subs(c).erase(it);
      } else {
        ++it;
      }
    }
}

void LiveQueries::EndSubscriptionsOf(const std::string& token_hash) {
  for (Listener* c : listeners_)
    for (auto it = Subs(c).begin(); it != Subs(c).end();) {
      if (it->second.token_hash == token_hash) {
        EmitDenied(c, it->first);
        it = Subs(c).erase(it);
      } else {
        ++it;
      }
    }
}

// The current body of a subscription, read afresh.
std::string LiveQueries::Body(const Subscription& s) {
  if (s.is_query) return QueryBody(db_, s.query);
  std::string text;
  return DocBody(s.doc_id, LoadDoc(db_, s.collection, s.doc_id, nullptr, &text) ? &text : nullptr);
}

// Debug builds: every registered subscription's `last` is the current
// result of its query, unless another process committed since this one
// last looked (the watcher is about to re-run them all).
void LiveQueries::CheckSubscriptionsCurrent() {
#ifndef NDEBUG
  if (db_.ReadDataVersion() != data_version_) return;
  for (Listener* c : listeners_)
    for (auto& [n, s] : Subs(c)) assert(Body(s) == s.last);
#endif
}

}  // namespace orvanti::cloud
