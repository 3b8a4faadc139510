/*
 * Turns a method name and its JSON arguments into one call on the accounts, documents or objects
 * layer, and the outcome into a reply. Dispatch finds the handler in a static table, gives it a
 * Call built for that request and a value that starts as null, and wraps what comes back. Handlers
 * read and check their arguments first and return the first error before any layer does work.
 * Argument readers return false and leave the reason in the `err` of their Args, which the handler
 * then returns.
 */
#include "cloud/dispatch.h"

#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/args.h"
#include "cloud/query.h"
#include "cloud/rows.h"
#include "cloud/sessions.h"
#include "common/reply.h"

namespace orvanti::cloud {

namespace {

// One request on its way through its handler.
struct Call {
  // References and the listener pointer are borrowed from Dispatch's parameters, so a Call must
  // not outlive that one request.
  Services& s;
  Listener* listener;
  Args a;
  const std::string& method;
  const std::string& token;

  // The caller's account ("" signed out), looked up under the lock.
  std::string Uid() {
    // The lock is released on return, so a handler no longer holds it when it calls the layer,
    // which takes it itself.
    MutexLock lock(s.db.mu);
    return CallerOf(s.db, token).uid;
  }
};

using Handler = Status (*)(Call& c, Json* value);

Json SessionValue(const Session& s) { return Json{{"uid", s.uid}, {"email", s.email}, {"refreshToken", s.token}}; }

// Takes Args instead of a Call so that Commit can run it on each write, with errors landing in
// that write's own Args. "rooms/42" gives "rooms" and "42".
bool ParseDocPath(Args& a, std::string* coll, std::string* id) {
  std::string path;
  if (!a.Str("path", &path)) return false;
  size_t slash = path.find('/');
  // Exactly one slash passes: "rooms" and "rooms/42/x" both fail here. "rooms/" passes with an
  // empty id, which goes on to CheckId.
  if (slash == std::string::npos || path.find('/', slash + 1) != std::string::npos)
    return a.Fail("path must be collection/id (two non-empty segments), got \"" + path.substr(0, 100) + "\"");
  *coll = path.substr(0, slash);
  *id = path.substr(slash + 1);
  Status st = CheckId(*coll, "the collection id");
  if (st.ok()) st = CheckId(*id, "the document id");
  if (!st.ok()) return a.Fail(st.message);
  return true;
}

// A refreshToken argument that may be absent or null ("" then).
bool OptionalRefreshToken(Call& c, std::string* out, bool* given) {
  // Absent and null both end as given = false with an empty string, while an explicit "" sets
  // given = true. SignOut depends on that difference.
  const Json* r = c.a.Get("refreshToken");
  if (r && !r->is_string() && !r->is_null()) {
    c.a.err = Invalid(c.method + ": refreshToken must be a string");
    return false;
  }
  *given = r && r->is_string();
  *out = *given ? r->get<std::string>() : std::string();
  return true;
}

// ---- auth ----

Status SignUpOrIn(Call& c, Json* value, bool create) {
  std::string email, password;
  bool remember = false;
  // The || chain stops at the first failed read, so `err` holds that argument's error and the
  // later ones are not looked at.
  if (!c.a.Str("email", &email) || !c.a.Str("password", &password) || !c.a.Bool("remember", &remember, false))
    return c.a.err;
  Session s;
  Status st = create ? c.s.accounts.CreateUser(email, password, remember, &s)
                     : c.s.accounts.SignIn(email, password, remember, &s);
  if (st.ok()) *value = SessionValue(s);
  return st;
}

Status CreateUser(Call& c, Json* value) { return SignUpOrIn(c, value, true); }
Status SignIn(Call& c, Json* value) { return SignUpOrIn(c, value, false); }

// Success without a session is a normal outcome: `found` stays false and the reply's value stays
// null. `given` is not used here, so absent, null and "" all reach Accounts as "".
Status Resume(Call& c, Json* value) {
  std::string offer;
  bool given = false;
  if (!OptionalRefreshToken(c, &offer, &given)) return c.a.err;
  Session s;
  bool found = false;
  Status st = c.s.accounts.Resume(offer, &s, &found);
  if (st.ok() && found) *value = SessionValue(s);
  return st;
}

Status Restore(Call& c, Json* value) {
  std::string refresh;
  if (!c.a.Str("refreshToken", &refresh)) return c.a.err;
  Session s;
  Status st = c.s.accounts.Restore(refresh, &s);
  if (st.ok()) *value = SessionValue(s);
  return st;
}

Status SignOut(Call& c, Json*) {
  std::string refresh;
  bool given = false;
  if (!OptionalRefreshToken(c, &refresh, &given)) return c.a.err;
  // Without a refreshToken the caller's own session token is used. An explicit "" does not fall
  // back to it: it stays empty, and the call succeeds without reaching Accounts.
  if (!given) refresh = c.token;
  if (refresh.empty()) return Status::Ok();
  return c.s.accounts.SignOut(refresh);
}

Status SendPasswordReset(Call& c, Json*) {
  std::string email;
  if (!c.a.Str("email", &email)) return c.a.err;
  return c.s.accounts.SendPasswordReset(email);
}

// ---- store ----

Status Get(Call& c, Json* value) {
  std::string coll, doc;
  if (!ParseDocPath(c.a, &coll, &doc)) return c.a.err;
  return c.s.documents.Get(c.token, coll, doc, value);
}

Status Set(Call& c, Json*) {
  std::string coll, doc;
  if (!ParseDocPath(c.a, &coll, &doc)) return c.a.err;
  const Json* f = c.a.Get("fields");
  if (!f) return Invalid(c.method + ": fields must be an object of field values");
  Json fields;
  // The canonical form goes into a separate object, and only that is handed on. The failure's
  // message is kept, but is reported as an invalid argument prefixed with the method.
  if (Status st = CanonicalizeFields(*f, "", &fields); !st.ok()) return Invalid(c.method + ": " + st.message);
  bool merge = false, must_exist = false;
  if (!c.a.Bool("merge", &merge, false) || !c.a.Bool("mustExist", &must_exist, false)) return c.a.err;
  if (merge && must_exist) return Invalid(c.method + ": merge and mustExist exclude each other");
  // Looked up after the argument checks, so a malformed request is refused without taking the
  // lock.
  std::string uid = c.Uid();
  return c.s.documents.Set(uid, coll, doc, fields, merge, must_exist);
}

// {writes: [{path, fields, merge?} | {path, delete: true}, ...]}: all in one commit.
Status Commit(Call& c, Json*) {
  const Json* list = c.a.Get("writes");
  if (!list || !list->is_array()) return Invalid(c.method + ": writes must be a list");
  // Checked before the reserve below, so the list's length cannot ask for more than kMaxWrites
  // entries. An empty list passes and is left to Documents::Commit.
  if (list->size() > Documents::kMaxWrites) return Invalid(c.method + ": a commit takes at most 500 writes");
  std::vector<Documents::Write> writes;
  writes.reserve(list->size());
  for (size_t i = 0; i < list->size(); i++) {
    const Json& item = (*list)[i];
    const std::string where = c.method + ": writes[" + std::to_string(i) + "]";
    if (!item.is_object()) return Invalid(where + " must be an object");
    // Each write gets its own Args labelled with its position, such as "store.commit: writes[2]",
    // so errors from this loop come from `a.err`, not `c.a.err`.
    Args a{item, where, {}};
    Documents::Write w;
    if (!ParseDocPath(a, &w.coll, &w.id) || !a.Bool("delete", &w.remove, false) || !a.Bool("merge", &w.merge, false))
      return a.err;
    if (!w.remove) {
      const Json* f = a.Get("fields");
      if (!f) return Invalid(where + ": fields must be an object of field values");
      if (Status st = CanonicalizeFields(*f, "", &w.fields); !st.ok()) return Invalid(where + ": " + st.message);
    } else if (w.merge || a.Get("fields")) {
      // An explicit merge: false beside delete: true is accepted, since only the parsed flag is
      // tested.
      return Invalid(where + ": a delete carries no fields and no merge");
    }
    // Writes are only collected here. A bad entry at index 2 returns before Documents::Commit is
    // called, so entries 0 and 1 are not stored either.
    writes.push_back(std::move(w));
  }
  std::string uid = c.Uid();
  return c.s.documents.Commit(uid, writes);
}

Status Delete(Call& c, Json*) {
  std::string coll, doc;
  if (!ParseDocPath(c.a, &coll, &doc)) return c.a.err;
  std::string uid = c.Uid();
  return c.s.documents.Delete(uid, coll, doc);
}

Status ListenDoc(Call& c, Json*) {
  int64_t sub = 0;
  std::string coll, doc;
  if (!c.a.Int("sub", &sub) || !ParseDocPath(c.a, &coll, &doc)) return c.a.err;
  // `sub` is the number the client picked; Unlisten later passes the same listener and number to
  // end the subscription.
  return c.s.documents.ListenDoc(c.listener, c.method, c.token, sub, coll, doc);
}

Status ListenQuery(Call& c, Json*) {
  int64_t sub = 0;
  QuerySpec q;
  bool changes = false;
  if (!c.a.Int("sub", &sub) || !ParseQuery(c.a, &q) || !c.a.Bool("changes", &changes, false)) return c.a.err;
  return c.s.documents.ListenQuery(c.listener, c.method, c.token, sub, std::move(q), changes);
}

Status Unlisten(Call& c, Json*) {
  int64_t sub = 0;
  if (!c.a.Int("sub", &sub)) return c.a.err;
  c.s.documents.Unlisten(c.listener, sub);
  return Status::Ok();
}

// ---- storage ----

Status Upload(Call& c, Json* value) {
  std::string path, b64, bytes;
  if (!c.a.Str("path", &path) || !c.a.Str("base64", &b64)) return c.a.err;
  if (path.empty())
    return StorageError("invalid-root-operation",
                        "The operation 'uploadString' cannot be performed on a root reference.");
  // Runs after the empty-path test, so an empty path gets the storage error above and not an
  // invalid-argument one.
  if (Status st = CheckObjectPath(path); !st.ok()) return Invalid(c.method + ": " + st.message);
  if (!DecodeBase64(b64, &bytes)) return StorageError("invalid-format", "String does not match format 'base64'.");
  std::string uid = c.Uid();
  Status st = c.s.objects.Upload(uid, path, bytes);
  if (st.ok()) *value = Json{{"fullPath", path}};
  return st;
}

Status Download(Call& c, Json* value) {
  std::string path;
  if (!c.a.Str("path", &path)) return c.a.err;
  // An empty path is answered as a missing object here, whereas Upload refuses it as an invalid
  // root operation.
  if (path.empty()) return ObjectNotFound("");
  if (Status st = CheckObjectPath(path); !st.ok()) return Invalid(c.method + ": " + st.message);
  std::string uid = c.Uid();
  return c.s.objects.Download(uid, path, value);
}

// Built once, on the first call, and only read afterwards, so threads can share it. The
// string_view keys point at literals, which live as long as the program. A new method needs a row
// here as well as its handler.
const std::map<std::string_view, Handler>& Handlers() {
  static const std::map<std::string_view, Handler> table = {
      {"auth.createUser", CreateUser},
      {"auth.signIn", SignIn},
      {"auth.resume", Resume},
      {"auth.restore", Restore},
      {"auth.signOut", SignOut},
      {"auth.sendPasswordReset", SendPasswordReset},
      {"store.get", Get},
      {"store.set", Set},
      {"store.delete", Delete},
      {"store.commit", Commit},
      {"store.listenDoc", ListenDoc},
      {"store.listenQuery", ListenQuery},
      {"store.unlisten", Unlisten},
      {"storage.upload", Upload},
      {"storage.download", Download},
  };
  return table;
}

}  // namespace

Json Dispatch(Services& services, Listener* listener, int64_t id, const std::string& method, const Json& args,
              const std::string& token) {
  // Errors are values below; this catches only what no layer expects (no
  // memory left), so that the call is still answered.
  try {
    auto it = Handlers().find(method);
    // At most 100 bytes of the unknown name are echoed, which keeps the reply small.
    if (it == Handlers().end()) return common::ErrorReply(id, BadRequest("unknown method " + method.substr(0, 100)));
    Call c{services, listener, Args{args, method, {}}, method, token};
    // Handlers that leave this alone, such as Set or Unlisten, answer null on success. On an error
    // it is dropped and only the status is sent.
    Json value = nullptr;
    Status st = it->second(c, &value);
    if (!st.ok()) return common::ErrorReply(id, st);
    return common::ValueReply(id, std::move(value));
  } catch (const std::exception& e) {
    return common::ErrorReply(id, Internal(std::string("internal error: ") + e.what()));
  }
}

}  // namespace orvanti::cloud
