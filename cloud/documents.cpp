/*
 * Changes and reads stored documents, and opens or ends live subscriptions on them. A change loads
 * the stored row, asks the access rules with the old and new fields, writes the row, then hands
 * the open transaction to `live_`, which commits it and notifies. One-shot reads and new
 * subscriptions resolve the token to a caller before the rules are asked. The database's lock is
 * held from the first read to the last delivery, so no other thread's change falls between a rule
 * check and what depends on it.
 */
#include "cloud/documents.h"

#include "cloud/rows.h"
#include "cloud/rules.h"
#include "cloud/sessions.h"

namespace orvanti::cloud {

Status Documents::Set(const std::string& uid, const std::string& coll, const std::string& id, const Json& fields,
                      bool merge, bool update) {
  MutexLock lock(db_.mu);
  // Declared after the lock, so it is destroyed first, while the lock is still held.
  Transaction txn(db_);
  if (!txn.begun()) return db_.Error("starting a transaction");
  Json old;
  bool existed = false;
  if (Status st = LoadDoc(db_, coll, id, &existed, &old, nullptr); !st.ok()) return st;
  Json now = fields;
  if (update && existed) {
    now = old;
    // Whole top-level replacement: stored {a:{x:1}, b:2} updated with {a:{y:3}} becomes {a:{y:3},
    // b:2}, where a merge would keep x as well.
    for (auto it = fields.begin(); it != fields.end(); ++it) now[it.key()] = it.value();
  } else if (merge && existed) {
    now = old;
    MergeFields(&now, fields);
  }
  // The rules judge the complete resulting document, not just the fields sent.
  bool allowed = update && !existed ? !IsShortcutCollection(coll) && CanWrite(uid, coll, id, nullptr, now)
                                    : CanWrite(uid, coll, id, existed ? &old : nullptr, now);
  // Denial is decided before absence, so a caller the rules refuse is not told that the document
  // is missing.
  if (!allowed || (update && !existed)) return allowed ? NotFoundToUpdate(coll, id) : Denied();
  if (Status st = PutDoc(db_, coll, id, now, now_()); !st.ok()) return st;
  // Both owners are passed because a change of owner affects queries filtered on either one: the
  // document leaves one result and enters the other.
  return live_.Commit(db_, txn, {Change::Document{coll, id, existed ? OwnerOf(old) : std::nullopt, OwnerOf(now)}});
}

Status Documents::Delete(const std::string& uid, const std::string& coll, const std::string& id) {
  MutexLock lock(db_.mu);
  Transaction txn(db_);
  if (!txn.begun()) return db_.Error("starting a transaction");
  Json old;
  bool existed = false;
  if (Status st = LoadDoc(db_, coll, id, &existed, &old, nullptr); !st.ok()) return st;
  if (!CanDelete(uid, coll, id, existed ? &old : nullptr)) return Denied();
  // Returns without a commit, so no notification round runs.
  if (!existed) return Status::Ok();
  Stmt s(db_.Kept("DELETE FROM documents WHERE collection = ?1 AND id = ?2"));
  s.Bind(1, coll).Bind(2, id);
  if (!s.Done()) return db_.Error("deleting a document");
  return live_.Commit(db_, txn, {Change::Document{coll, id, OwnerOf(old), std::nullopt}});
}

Status Documents::Commit(const std::string& uid, const std::vector<Write>& writes) {
  // 500 writes pass and 501 are refused, before the lock is taken.
  if (writes.size() > kMaxWrites) return Invalid("store.commit: a commit takes at most 500 writes");
  MutexLock lock(db_.mu);
  Transaction txn(db_);
  if (!txn.begun()) return db_.Error("starting a transaction");
  Change change;
  change.documents.reserve(writes.size());
  for (const Write& w : writes) {
    Json old;
    bool existed = false;
    // Reads inside the transaction, so a later write to the same id sees the earlier one: a set
    // followed by a merge merges into the fields just set.
    if (Status st = LoadDoc(db_, w.coll, w.id, &existed, &old, nullptr); !st.ok()) return st;
    if (w.remove) {
      if (!CanDelete(uid, w.coll, w.id, existed ? &old : nullptr)) return Denied();
      if (!existed) continue;
      Stmt s(db_.Kept("DELETE FROM documents WHERE collection = ?1 AND id = ?2"));
      s.Bind(1, w.coll).Bind(2, w.id);
      if (!s.Done()) return db_.Error("deleting a document");
      change.documents.push_back({w.coll, w.id, OwnerOf(old), std::nullopt});
      continue;
    }
    Json now = w.fields;
    if (w.merge && existed) {
      now = old;
      MergeFields(&now, w.fields);
    }
    if (!CanWrite(uid, w.coll, w.id, existed ? &old : nullptr, now)) return Denied();
    if (Status st = PutDoc(db_, w.coll, w.id, now, now_()); !st.ok()) return st;
    change.documents.push_back({w.coll, w.id, existed ? OwnerOf(old) : std::nullopt, OwnerOf(now)});
  }
  // When every write deleted a missing document, `change.documents` is empty and the commit
  // re-runs no subscription for it.
  return live_.Commit(db_, txn, change);
}

Status Documents::Get(const std::string& token, const std::string& coll, const std::string& id, Json* value) {
  MutexLock lock(db_.mu);
  Caller caller = CallerOf(db_, token);
  Json fields;
  bool exists = false;
  if (Status st = LoadDoc(db_, coll, id, &exists, &fields, nullptr); !st.ok()) return st;
  if (!CanRead(caller.uid, coll, id, exists ? &fields : nullptr)) return Denied();
  *value = Json{{"exists", exists}, {"id", id}};
  // Fields are moved out only after the rule check has used them.
  if (exists) (*value)["fields"] = std::move(fields);
  return Status::Ok();
}

Status Documents::ListenDoc(Listener* c, const std::string& method, const std::string& token, int64_t sub,
                            const std::string& coll, const std::string& id) {
  MutexLock lock(db_.mu);
  Caller caller = CallerOf(db_, token);
  Json fields;
  std::string text;
  bool exists = false;
  if (Status st = LoadDoc(db_, coll, id, &exists, &fields, &text); !st.ok()) return st;
  if (!CanRead(caller.uid, coll, id, exists ? &fields : nullptr)) return Denied();
  // Must precede the emit: `emplace` keeps an existing entry, so a duplicate would otherwise send
  // a snapshot for a subscription that is never registered.
  if (live_.Subs(db_, c).count(sub))
    return Invalid(method + ": subscription " + std::to_string(sub) + " is already in use");
  Subscription s;
  s.sub = sub;
  s.collection = coll;
  s.doc_id = id;
  s.uid = caller.uid;
  s.token_hash = caller.token_hash;
  // This body is also the baseline: later rounds deliver only when a fresh body differs from it.
  s.last = DocBody(id, exists ? &text : nullptr);
  Emit(c, s);
  live_.Subs(db_, c).emplace(sub, std::move(s));
  return Status::Ok();
}

Status Documents::ListenQuery(Listener* c, const std::string& method, const std::string& token, int64_t sub,
                              QuerySpec q, bool changes) {
  MutexLock lock(db_.mu);
  Caller caller = CallerOf(db_, token);
  if (!CanQuery(caller.uid, q)) return Denied();
  if (live_.Subs(db_, c).count(sub))
    return Invalid(method + ": subscription " + std::to_string(sub) + " is already in use");
  Subscription s;
  s.sub = sub;
  s.is_query = true;
  // Copied before `q` is moved from on the next line.
  s.collection = q.collection;
  s.query = std::move(q);
  s.uid = caller.uid;
  s.token_hash = caller.token_hash;
  s.changes = changes;
  // Fills `last`, or `docs` when `changes` is set; on failure nothing is registered.
  if (Status st = EmitFirstQuerySnapshot(db_, c, s); !st.ok()) return st;
  live_.Subs(db_, c).emplace(sub, std::move(s));
  return Status::Ok();
}

void Documents::Unlisten(Listener* c, int64_t sub) {
  MutexLock lock(db_.mu);
  live_.Subs(db_, c).erase(sub);
}

}  // namespace orvanti::cloud
