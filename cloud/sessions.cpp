/*
 * Looks up, renews, adds and deletes session rows by token hash. A renewed token first waits as a
 * row in temp.session_rotations that points from the new hash to the stored one;
 * ApplyDeferredRotations later moves it into sessions. The flag rotations_deferred tells lookups
 * whether that table has to be consulted.
 */
#include "cloud/sessions.h"

#include "cloud/crypto.h"

namespace orvanti::cloud {

std::optional<std::string> UidForTokenHash(Database& db, const std::string& token_hash) {
  if (db.rotations_deferred) {
    Stmt s(db.get(),
           "SELECT uid FROM sessions WHERE token_hash = ?1 UNION ALL "
           "SELECT s.uid FROM temp.session_rotations r JOIN sessions s ON s.token_hash = r.old_hash "
           "WHERE r.new_hash = ?1");
    s.BindBlob(1, token_hash);
    // Text is a view into the statement's memory, so it is copied before the statement is
    // finalized.
    if (s.Row()) return std::string(s.Text(0));
    return std::nullopt;
  }
  Stmt s(db.get(), "SELECT uid FROM sessions WHERE token_hash = ?1");
  s.BindBlob(1, token_hash);
  if (s.Row()) return std::string(s.Text(0));
  return std::nullopt;
}

Status DeferRotation(Database& db, const std::string& old_hash, const std::string& new_hash) {
  // Leaves one pending hash per session: if H0 is renewed to H1 and then to H2, H1 stops working
  // and H0 and H2 remain.
  Stmt d(db.get(), "DELETE FROM temp.session_rotations WHERE old_hash = ?1");
  d.BindBlob(1, old_hash);
  Stmt s(db.get(), "INSERT INTO temp.session_rotations(new_hash, old_hash) VALUES(?1, ?2)");
  s.BindBlob(1, new_hash).BindBlob(2, old_hash);
  // The || runs the delete first and skips the insert if it failed.
  if (!d.Done() || !s.Done()) return db.Error("keeping a session's new token");
  db.rotations_deferred = true;
  return Status::Ok();
}

Status ApplyDeferredRotations(Database& db) {
  if (!db.rotations_deferred) return Status::Ok();
  // The rotation rows are deleted only after the update has used them.
  if (!db.Exec("UPDATE sessions SET token_hash = r.new_hash FROM temp.session_rotations r "
               "WHERE sessions.token_hash = r.old_hash") ||
      !db.Exec("DELETE FROM temp.session_rotations"))
    return db.Error("renewing a session");
  // Set again should the commit fail: its rollback brings the rows back.
  db.rotations_deferred = false;
  return Status::Ok();
}

Status DeleteSession(Database& db, const std::string& token_hash) {
  Stmt s(db.get(),
         "DELETE FROM sessions WHERE token_hash = ?1 OR token_hash = "
         "(SELECT old_hash FROM temp.session_rotations WHERE new_hash = ?1)");
  s.BindBlob(1, token_hash);
  Stmt r(db.get(), "DELETE FROM temp.session_rotations WHERE new_hash = ?1 OR old_hash = ?1");
  r.BindBlob(1, token_hash);
  // The session must go first, as its subquery finds the old hash through the rotation row that r
  // deletes. With no such row the subquery is NULL and just the direct match counts.
  if (!s.Done() || !r.Done()) return db.Error("revoking a session");
  return Status::Ok();
}

Caller CallerOf(Database& db, const std::string& token) {
  // Returns before hashing, as even empty text has a SHA-256.
  if (token.empty()) return {"", ""};
  std::string h = Sha256(token);
  return {UidForTokenHash(db, h).value_or(""), h};
}

Status InsertSession(Database& db, const std::string& uid, bool remember, const std::string& token, int64_t now_us,
                     std::string* replaced) {
  if (remember) {
    // The hash is read before the DELETE below removes its row.
    Stmt old(db.get(), "SELECT token_hash FROM sessions WHERE remembered = 1");
    if (old.Row()) *replaced = std::string(old.Blob(0));
    Stmt d(db.get(), "DELETE FROM sessions WHERE remembered = 1");
    if (!d.Done()) return db.Error("replacing the remembered session");
  }
  Stmt s(db.get(), "INSERT INTO sessions(token_hash, uid, created_us, remembered) VALUES(?1, ?2, ?3, ?4)");
  // BindBlob has SQLite copy the bytes, so the temporary hash may be gone when the statement runs.
  s.BindBlob(1, Sha256(token)).Bind(2, uid).Bind(3, now_us).Bind(4, int64_t{remember ? 1 : 0});
  if (!s.Done()) return db.Error("creating a session");
  return Status::Ok();
}

}  // namespace orvanti::cloud
