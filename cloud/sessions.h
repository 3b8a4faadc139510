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
#include "cloud/errors.h"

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

// The account of a live session, by its token's hash (a token whose
// rotation waits for a write counts).
std::optional<std::string> UidForTokenHash(Database& db, const std::string& token_hash) REQUIRES(db.mu);

// The session of `old_hash` gets the token of `new_hash` once a write
// succeeds: until then both tokens work (for reading, when the disk is full).
// Kept in memory only (temp.session_rotations); a later rotation of the same
// session replaces it.
Status DeferRotation(Database& db, const std::string& old_hash, const std::string& new_hash) REQUIRES(db.mu);

// Stores the deferred rotations inside the caller's transaction (the one
// write path, LiveQueries::Commit, runs it before every commit).
Status ApplyDeferredRotations(Database& db) REQUIRES(db.mu);

// Deletes the session of `token_hash` (its deferred rotation too), inside
// the caller's transaction.
Status DeleteSession(Database& db, const std::string& token_hash) REQUIRES(db.mu);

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
