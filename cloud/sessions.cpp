#include "cloud/sessions.h"

#include "cloud/crypto.h"

namespace orvanti::cloud {

std::optional<std::string> UidForTokenHash(Database& db, const std::string& token_hash) {
  Stmt s(db.get(), "SELECT uid FROM sessions WHERE token_hash = ?1");
  s.BindBlob(1, token_hash);
  if (s.Row()) return std::string(s.Text(0));
  return std::nullopt;
}

Caller CallerOf(Database& db, const std::string& token) {
  if (token.empty()) return {"", ""};
  std::string h = Sha256(token);
  return {UidForTokenHash(db, h).value_or(""), h};
}

Status InsertSession(Database& db, const std::string& uid, bool remember, const std::string& token, int64_t now_us,
                     std::string* replaced) {
  if (remember) {
    Stmt old(db.get(), "SELECT token_hash FROM sessions WHERE remembered = 1");
    if (old.Row()) *replaced = std::string(old.Blob(0));
    Stmt d(db.get(), "DELETE FROM sessions WHERE remembered = 1");
    if (!d.Done()) return db.Error("replacing the remembered session");
  }
  Stmt s(db.get(), "INSERT INTO sessions(token_hash, uid, created_us, remembered) VALUES(?1, ?2, ?3, ?4)");
  s.BindBlob(1, Sha256(token)).Bind(2, uid).Bind(3, now_us).Bind(4, int64_t{remember ? 1 : 0});
  if (!s.Done()) return db.Error("creating a session");
  return Status::Ok();
}

}  // namespace orvanti::cloud
