// Sessions: the rows that tie a token (stored only as its SHA-256) to an
// account, and the one remembered sign-in of the data directory. Layered on
// database.h; the accounts layer commits and ends what a change revokes.
#ifndef ORVANTI_CLOUD_SESSIONS_H_
#define ORVANTI_CLOUD_SESSIONS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cloud/database.h"

namespace orvanti::cloud {

inline constexpr size_t kTokenBytes = 32;  // 256 bits

// What a signed-in session answers the page.
struct Session {
  std::string uid, email, token;
};

// Who makes a call: `uid` empty when signed out (no token, or one that is no
// live session); `token_hash` the SHA-256 of the token given (empty without).
struct Caller {
  std::string uid;
  std::string token_hash;
};

// The account of a live session, by its token's hash.
std::optional<std::string> UidForTokenHash(Database& db, const std::string& token_hash) REQUIRES(db.mu);

Caller CallerOf(Database& db, const std::string& token) REQUIRES(db.mu);

// Adds a session of `uid` under `token`, inside the caller's transaction
// (which the caller commits). `remember`: the new session becomes the one
// resumed at the next start, and the one remembered before is deleted; its
// token hash goes to `*replaced` (left empty when there was none) so that
// its subscriptions can be ended after the commit.
Status InsertSession(Database& db, const std::string& uid, bool remember, const std::string& token, int64_t now_us,
                     std::string* replaced) REQUIRES(db.mu);

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_SESSIONS_H_
