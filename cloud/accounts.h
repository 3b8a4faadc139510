// Accounts: sign-up, sign-in (with the lockout after repeated failures),
// sessions resumed and restored, sign-out, and password resets through the
// outbox (there is no mail server: the message is a file in outbox/, and
// orvanti-reset-password completes it). Layered on database, sessions and
// live (a revoked session ends its subscriptions).
//
// Passwords are stored as standard scrypt hashes (crypto.h); scrypt runs
// without the lock. Every member takes the database's lock itself; any
// thread. A new session is committed before the call returns.
#ifndef ORVANTI_CLOUD_ACCOUNTS_H_
#define ORVANTI_CLOUD_ACCOUNTS_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "cloud/options.h"
#include "cloud/database.h"
#include "cloud/live.h"
#include "cloud/sessions.h"

namespace orvanti::cloud {

// Non-copyable.
class Accounts {
 public:
  Accounts(Database& db, LiveQueries& live, const Options& opt, std::filesystem::path outbox_dir)
      : db_(db), live_(live), opt_(opt), outbox_dir_(std::move(outbox_dir)) {}
  Accounts(const Accounts&) = delete;
  Accounts& operator=(const Accounts&) = delete;

  // auth/invalid-email, auth/missing-password, auth/weak-password,
  // auth/email-already-in-use. `remember`: see InsertSession.
  Status CreateUser(const std::string& email, const std::string& password, bool remember, Session* out)
      EXCLUDES(db_.mu);
  // auth/invalid-email, auth/missing-password, auth/user-not-found,
  // auth/wrong-password, auth/too-many-requests.
  Status SignIn(const std::string& email, const std::string& password, bool remember, Session* out)
      EXCLUDES(db_.mu);
  // The live session of `token`; auth/user-token-expired.
  Status Restore(const std::string& token, Session* out) EXCLUDES(db_.mu);
  // The session remembered for this data directory, under a fresh token (the
  // stored hash is replaced, so the token handed out before no longer
  // works): whoever resumes takes the session over. `offer` is a token an
  // earlier interface kept in the page's storage; when nothing is remembered
  // and it is a live session, that session is adopted. Nothing remembered:
  // `*found` is false. When the disk is full the fresh token still works
  // (for reading) and is stored with the first write that succeeds.
  Status Resume(const std::string& offer, Session* out, bool* found) EXCLUDES(db_.mu);
  // Revokes the session of `token` and ends its subscriptions.
  Status SignOut(const std::string& token) EXCLUDES(db_.mu);
  // Writes a reset message with a one-time code into the outbox.
  Status SendPasswordReset(const std::string& email) EXCLUDES(db_.mu);
  // As Backend::CompletePasswordReset.
  Status CompletePasswordReset(std::string_view code, std::string_view new_password, std::string* email)
      EXCLUDES(db_.mu);

 private:
  int64_t Now() const { return opt_.now_micros(); }
  Status NewSession(Transaction& txn, const std::string& uid, const std::string& email, bool remember,
                    Session* out) REQUIRES(db_.mu);
  Status RotateRemembered(const std::string& offer, Session* out, bool* found) REQUIRES(db_.mu);
  bool LockedOut(const std::string& email) REQUIRES(db_.mu);
  void RecordFailure(const std::string& email) REQUIRES(db_.mu);

  Database& db_;
  LiveQueries& live_;
  const Options& opt_;
  const std::filesystem::path outbox_dir_;
};

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_ACCOUNTS_H_
