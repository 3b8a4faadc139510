// Documents: reading, writing and deleting one document and opening live
// queries, each under the access rules, in one transaction, followed by the
// poke and the notification round of its commit. Layered on rows, query,
// rules, sessions and live.
//
// Threads: every member takes the database's lock itself (EXCLUDES); any
// thread. A write is acknowledged (returns) only after its commit and after
// the snapshots it causes were delivered.
#ifndef ORVANTI_CLOUD_DOCUMENTS_H_
#define ORVANTI_CLOUD_DOCUMENTS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cloud/database.h"
#include "cloud/live.h"
#include "cloud/query.h"
#include "cloud/value.h"

namespace orvanti::cloud {

// Non-copyable.
class Documents {
 public:
  Documents(Database& db, LiveQueries& live, std::function<int64_t()> now)
      : db_(db), live_(live), now_(std::move(now)) {}
  Documents(const Documents&) = delete;
  Documents& operator=(const Documents&) = delete;

  // Writes coll/id for `uid` ("" signed out). `merge`: maps are merged key
  // by key into the stored document. `update` (the request's mustExist): the
  // document must exist; each given top-level field replaces the stored one
  // whole and the others stay. As the deployed rules: a shortcut's update
  // reads the stored owner, so updating a missing shortcut is refused; a
  // missing document the rules let through is "not-found". An update never
  // creates a document. permission-denied changes nothing.
  Status Set(const std::string& uid, const std::string& coll, const std::string& id, const Json& fields, bool merge,
             bool update) EXCLUDES(db_.mu);

  // Deletes coll/id; a missing document the rules allow is no error.
  Status Delete(const std::string& uid, const std::string& coll, const std::string& id) EXCLUDES(db_.mu);

  // One write of a Commit: coll/id set whole, or merged (`merge`), or deleted (`remove`).
  struct Write {
    std::string coll, id;
    Json fields;
    bool merge = false;
    bool remove = false;
  };
  // The most writes one Commit takes.
  static constexpr size_t kMaxWrites = 500;

  // Applies `writes` in order in one transaction, each as Set (without
  // `update`) or Delete would, under the same rules: all of them or, when
  // any is refused, none (its error is answered). One commit, then one
  // notification round in which every affected subscription is re-run once.
  Status Commit(const std::string& uid, const std::vector<Write>& writes) EXCLUDES(db_.mu);

  // The caller's (by `token`) view of coll/id as {exists, id, fields}.
  Status Get(const std::string& token, const std::string& coll, const std::string& id, Json* value)
      EXCLUDES(db_.mu);

  // Opens subscription `sub` of `c` on one document or a query and delivers
  // its first snapshot before returning. invalid-argument when `sub` is in
  // use (the message starts with `method`); permission-denied when the
  // caller may not read it. A query opened with `changes` is sent only what
  // changed after its first snapshot (live.h).
  Status ListenDoc(Listener* c, const std::string& method, const std::string& token, int64_t sub,
                   const std::string& coll, const std::string& id) EXCLUDES(db_.mu);
  Status ListenQuery(Listener* c, const std::string& method, const std::string& token, int64_t sub, QuerySpec q,
                     bool changes = false) EXCLUDES(db_.mu);

  // Ends subscription `sub` of `c` (none: nothing happens).
  void Unlisten(Listener* c, int64_t sub) EXCLUDES(db_.mu);

 private:
  Database& db_;
  LiveQueries& live_;
  const std::function<int64_t()> now_;
};

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_DOCUMENTS_H_
