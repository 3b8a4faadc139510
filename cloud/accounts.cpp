/*
 * Creates accounts, signs users in and out, resumes the remembered session and resets passwords,
 * all on one SQLite database. Callers get a plain token, while sessions are looked up by its
 * SHA-256. Database work runs under db_.mu, but passwords are hashed and verified with the mutex
 * released, so whatever was checked before that is checked again once it is retaken. Transactions
 * end in live_.Commit, with sessions_ended set in the Change when a session was removed, replaced
 * or renewed. NewSession, LockedOut, RecordFailure and RotateRemembered take no lock themselves
 * and are called with the mutex held.
 */
#include "cloud/accounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "cloud/crypto.h"
#include "cloud/value.h"

namespace orvanti::cloud {
namespace fs = std::filesystem;

namespace {

constexpr size_t kUidLength = 28;

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters stay intact. Each entry point
// that takes an address runs it through here first, so spellings that differ only in ASCII case
// mean the same account.
std::string ToLowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Address check: local@domain, no blanks or control characters, a domain of
// dot-separated labels of letters, digits and hyphens with at least one dot.
bool IsValidEmail(const std::string& e) {
  // The limits here and below count bytes, not characters.
  if (e.size() > 254 || !IsValidUtf8(e)) return false;
  size_t at = e.find('@');
  // The local part must have 1 to 64 bytes, and a second @ is refused.
  if (at == std::string::npos || at == 0 || at > 64 || e.find('@', at + 1) != std::string::npos) return false;
  for (size_t i = 0; i < at; ++i) {
    unsigned char c = static_cast<unsigned char>(e[i]);
    if (c <= ' ' || c == 0x7f || c == '(' || c == ')' || c == '<' || c == '>' || c == ',' || c == ';' ||
        c == ':' || c == '\\' || c == '"' || c == '[' || c == ']')
      return false;
  }
  std::string domain = e.substr(at + 1);
  if (domain.empty() || domain.find('.') == std::string::npos) return false;
  size_t start = 0;
  // The bound is <= so that a trailing dot is caught: for "example." the dot is at 7, start
  // becomes 8, which equals the size, and the empty last label is refused.
  while (start <= domain.size()) {
    size_t dot = domain.find('.', start);
    std::string label = domain.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    // Bytes from 0x80 up pass, which lets in domains written in other scripts. They are known to
    // be valid UTF-8 from the check at the top.
    for (unsigned char c : label)
      if (!(std::isalnum(c) || c == '-' || c >= 0x80)) return false;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return true;
}

// Length as the web client counts it: UTF-16 code units.
size_t Utf16Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Continuation bytes add nothing. A lead byte from 0xF0 up starts a character that needs a
    // surrogate pair, so a two-byte letter counts 1 and a four-byte emoji counts 2.
    if ((c & 0xC0) != 0x80) n += (c >= 0xF0) ? 2 : 1;
  }
  return n;
}

}  // namespace

// Adds a session of `uid` and commits the caller's open transaction, so
// the session is durable before the reply. `remember`: the new session
// becomes the one resumed at the next start, and the one remembered before
// is replaced (revoked, its subscriptions ended after the commit).
Status Accounts::NewSession(Transaction& txn, const std::string& uid, const std::string& email, bool remember,
                            Session* out) {
  // Stays empty unless InsertSession replaced a remembered session; only then is the commit told
  // that sessions ended.
  std::string revoked;
  std::string token = RandomToken(opt_.random_bytes, kTokenBytes);
  Status st = InsertSession(db_, uid, remember, token, Now(), &revoked);
  if (!st.ok()) return st;
  Change change;
  change.sessions_ended = !revoked.empty();
  // The caller's session is filled in only after this succeeds, so a failed commit hands out no
  // token.
  st = live_.Commit(db_, txn, change);
  if (!st.ok()) return st;
  *out = {uid, email, std::move(token)};
  return st;
}

// Counts the failures inside a sliding window. With a limit of 5, the fifth recent failure locks
// the address until enough of them have aged out. The address need not belong to an account.
bool Accounts::LockedOut(const std::string& email) {
  Stmt s(db_.get(), "SELECT count(*) FROM sign_in_failures WHERE email = ?1 AND at_us > ?2");
  s.Bind(1, email).Bind(2, Now() - opt_.lockout_window_micros);
  return s.Row() && s.Int(0) >= opt_.max_failed_sign_ins;
}

// Best effort: a failure that cannot be stored (a full disk) only weakens
// the lockout for as long as nothing can be written.
void Accounts::RecordFailure(const std::string& email) {
  Transaction txn(db_);
  if (!txn.begun()) return;
  // Clears expired failures of all addresses, not just this one, which keeps the table from
  // growing without end. The <= is the exact opposite of the > in LockedOut, so no failure that
  // still counts is deleted.
  Stmt d(db_.get(), "DELETE FROM sign_in_failures WHERE at_us <= ?1");
  d.Bind(1, Now() - opt_.lockout_window_micros);
  Stmt s(db_.get(), "INSERT INTO sign_in_failures(email, at_us) VALUES(?1, ?2)");
  s.Bind(1, email).Bind(2, Now());
  if (d.Done() && s.Done()) live_.Commit(db_, txn, {});
}

// Checks the input, looks for the address, hashes the password without the mutex, then inserts the
// account and its first session in one transaction.
Status Accounts::CreateUser(const std::string& email_in, const std::string& password, bool remember, Session* out) {
  std::string email = ToLowerAscii(email_in);
  if (!IsValidEmail(email)) return AuthError("invalid-email");
  if (password.empty()) return AuthError("missing-password");
  if (Utf16Length(password) < 6) return WeakPassword();
  {
    // An early answer that spares the costly hash for an address already in use. It does not
    // reserve the address; the insert below settles that.
    MutexLock lock(db_.mu);
    Stmt s(db_.get(), "SELECT 1 FROM accounts WHERE email = ?1");
    s.Bind(1, email);
    if (s.Row()) return AuthError("email-already-in-use");
  }
  std::string hash = HashPassword(password, opt_.scrypt, opt_.random_bytes);
  if (hash.empty()) return Internal("password hashing failed");
  MutexLock lock(db_.mu);
  Transaction txn(db_);
  if (!txn.begun()) return db_.Error("starting a transaction");
  std::string uid;
  // A failed insert is retried with a new uid, since the random one may already exist. If the
  // address was taken while the password was being hashed, the loop stops with that error.
  // Otherwise it gives up after the fifth failed insert, when attempt is 4.
  for (int attempt = 0;; ++attempt) {
    uid = RandomAlnum(opt_.random_bytes, kUidLength);
    Stmt s(db_.get(), "INSERT INTO accounts(uid, email, password_hash, created_us) VALUES(?1, ?2, ?3, ?4)");
    s.Bind(1, uid).Bind(2, email).Bind(3, hash).Bind(4, Now());
    if (s.Done()) break;
    Stmt e(db_.get(), "SELECT 1 FROM accounts WHERE email = ?1");
    e.Bind(1, email);
    bool taken = e.Row();
    if (taken || attempt > 3) return taken ? AuthError("email-already-in-use") : db_.Error("creating an account");
  }
  // Commits the account together with its session, so if the session cannot be stored the account
  // is not kept either.
  return NewSession(txn, uid, email, remember, out);
}

// Reads the hash under the mutex, verifies the password without it, then takes the mutex again to
// record the failure or open the session.
Status Accounts::SignIn(const std::string& email_in, const std::string& password, bool remember, Session* out) {
  std::string email = ToLowerAscii(email_in);
  if (!IsValidEmail(email)) return AuthError("invalid-email");
  if (password.empty()) return AuthError("missing-password");
  std::string uid, hash;
  {
    MutexLock lock(db_.mu);
    // Returns before anything is recorded, so further tries during a lockout do not prolong it.
    if (LockedOut(email)) return TooManyRequests();
    Stmt s(db_.get(), "SELECT uid, password_hash FROM accounts WHERE email = ?1");
    s.Bind(1, email);
    if (!s.Row()) {
      // Unknown addresses count towards the lockout just as wrong passwords do.
      RecordFailure(email);
      return AuthError("user-not-found");
    }
    uid = std::string(s.Text(0));
    hash = std::string(s.Text(1));
  }
  PasswordCheck check = VerifyPassword(password, hash);
  // Not the user's mistake, so it is not recorded as a failed sign-in.
  if (check == PasswordCheck::kUnusable)
    return Internal("the stored password hash of this account is damaged or names an unsupported cost");
  MutexLock lock(db_.mu);
  if (check != PasswordCheck::kMatch) {
    RecordFailure(email);
    return AuthError("wrong-password");
  }
  // A lockout that began while this attempt was hashing still applies.
  if (LockedOut(email)) return TooManyRequests();
  Transaction txn(db_);
  if (!txn.begun()) return db_.Error("starting a transaction");
  // A successful sign-in starts the count afresh, in the same transaction as the new session. The
  // result is not checked, because leftover failures drop out of the window by themselves.
  Stmt d(db_.get(), "DELETE FROM sign_in_failures WHERE email = ?1");
  d.Bind(1, email);
  d.Done();
  return NewSession(txn, uid, email, remember, out);
}

// Turns a token the caller already holds back into its session, without renewing it or writing
// anything. An unknown token and a missing account give the same error.
Status Accounts::Restore(const std::string& token, Session* out) {
  MutexLock lock(db_.mu);
  std::optional<std::string> uid = UidForTokenHash(db_, Sha256(token));
  if (!uid) return AuthError("user-token-expired");
  Stmt s(db_.get(), "SELECT email FROM accounts WHERE uid = ?1");
  s.Bind(1, *uid);
  if (!s.Row()) return AuthError("user-token-expired");
  *out = {*uid, std::string(s.Text(0)), token};
  return Status::Ok();
}

// Ok with found set to false means there was nothing to resume. Callers have to look at found
// before using out, because out may already be filled when a later step fails.
Status Accounts::Resume(const std::string& offer, Session* out, bool* found) {
  MutexLock lock(db_.mu);
  Status st = RotateRemembered(offer, out, found);
  if (st.ok() || !IsDiskFull(st)) return st;
  // The disk is full: the board still opens, for reading, under a fresh
  // token whose storing waits for the first write that succeeds.
  *found = false;
  // Reads the remembered session again and makes another token; the one from the failed rotation
  // was never stored and is overwritten.
  std::string old_hash;
  {
    Stmt s(db_.get(),
           "SELECT s.token_hash, a.uid, a.email FROM sessions s JOIN accounts a ON a.uid = s.uid "
           "WHERE s.remembered = 1");
    if (!s.Row()) return Status::Ok();
    old_hash = std::string(s.Blob(0));
    *out = {std::string(s.Text(1)), std::string(s.Text(2)), RandomToken(opt_.random_bytes, kTokenBytes)};
  }
  // Passes on the old and the new hash, so that the token returned here is the one stored later.
  if (Status d = DeferRotation(db_, old_hash, Sha256(out->token)); !d.ok()) return d;
  *found = true;
  return Status::Ok();
}

// Resume's write: adopts the offered session when nothing is remembered,
// then gives the remembered session a fresh token, in one transaction.
Status Accounts::RotateRemembered(const std::string& offer, Session* out, bool* found) {
  *found = false;
  Transaction txn(db_);
  if (!txn.begun()) return db_.Error("starting a transaction");
  if (!offer.empty()) {
    // The NOT EXISTS condition keeps an offered token from displacing a session that is already
    // remembered. An offer that matches no session changes no row and is not an error.
    Stmt adopt(db_.get(),
               "UPDATE sessions SET remembered = 1 WHERE token_hash = ?1 AND "
               "NOT EXISTS (SELECT 1 FROM sessions WHERE remembered = 1)");
    adopt.BindBlob(1, Sha256(offer));
    if (!adopt.Done()) return db_.Error("adopting the remembered session");
  }
  std::string old_hash;
  {
    Stmt s(db_.get(),
           "SELECT s.token_hash, a.uid, a.email FROM sessions s JOIN accounts a ON a.uid = s.uid "
           "WHERE s.remembered = 1");
    if (!s.Row()) return live_.Commit(db_, txn, {});
    old_hash = std::string(s.Blob(0));
    *out = {std::string(s.Text(1)), std::string(s.Text(2)), RandomToken(opt_.random_bytes, kTokenBytes)};
  }
  // A rotation still waiting is superseded by this one.
  Stmt r(db_.get(), "DELETE FROM temp.session_rotations WHERE old_hash = ?1");
  r.BindBlob(1, old_hash);
  // Swaps the hash in the existing row, so the session lives on while its previous token stops
  // matching.
  Stmt u(db_.get(), "UPDATE sessions SET token_hash = ?1 WHERE token_hash = ?2");
  u.BindBlob(1, Sha256(out->token)).BindBlob(2, old_hash);
  if (!r.Done() || !u.Done()) return db_.Error("renewing the remembered session");
  Change change;
  // Set although the row remains, because the old token no longer names a session.
  change.sessions_ended = true;
  Status st = live_.Commit(db_, txn, change);
  // Only a committed rotation counts as found; until then the new token in out is not valid.
  if (st.ok()) *found = true;
  return st;
}

// The session is deleted by the hash of its token, and the commit is told that sessions ended.
Status Accounts::SignOut(const std::string& token) {
  MutexLock lock(db_.mu);
  Transaction txn(db_);
  if (!txn.begun()) return db_.Error("starting a transaction");
  if (Status st = DeleteSession(db_, Sha256(token)); !st.ok()) return st;
  Change change;
  change.sessions_ended = true;
  return live_.Commit(db_, txn, change);
}

// Stores the hash of a one-time code and writes the code itself into a message file in the outbox.
// The file is written before the commit, and a failure of either undoes the other, so a stored
// code has its message.
Status Accounts::SendPasswordReset(const std::string& email_in) {
  std::string email = ToLowerAscii(email_in);
  if (email.empty()) return AuthError("missing-email");
  if (!IsValidEmail(email)) return AuthError("invalid-email");
  MutexLock lock(db_.mu);
  std::string uid;
  {
    Stmt s(db_.get(), "SELECT uid FROM accounts WHERE email = ?1");
    s.Bind(1, email);
    if (!s.Row()) return AuthError("user-not-found");
    uid = std::string(s.Text(0));
  }
  std::string code = RandomToken(opt_.random_bytes, 18);
  int64_t expires = Now() + opt_.reset_code_lifetime_micros;
  Transaction txn(db_);
  if (!txn.begun()) return db_.Error("starting a transaction");
  {
    // Housekeeping only: the result is ignored because CompletePasswordReset tests the expiry
    // itself.
    Stmt d(db_.get(), "DELETE FROM reset_codes WHERE expires_us <= ?1");
    d.Bind(1, Now());
    d.Done();
    Stmt s(db_.get(), "INSERT INTO reset_codes(code_hash, uid, expires_us) VALUES(?1, ?2, ?3)");
    s.BindBlob(1, Sha256(code)).Bind(2, uid).Bind(3, expires);
    if (!s.Done()) return db_.Error("storing a reset code");
  }
  // The result is not checked, since the directory usually exists already. If it could not be
  // made, the open below fails and is reported.
  mkdir(outbox_dir_.c_str(), 0700);
  std::string stamp = FormatTimestamp(Now());
  std::string name;
  // Keeps the first 19 characters of the timestamp without '-' and ':'. The random part added next
  // tells apart messages with the same stamp.
  for (char c : stamp.substr(0, 19))
    if (c != '-' && c != ':') name += c;
  name = "password-reset-" + name + "-" + RandomAlnum(opt_.random_bytes, 8) + ".txt";
  fs::path file = outbox_dir_ / name;
  // O_EXCL refuses a name that exists instead of overwriting another message. Mode 0600 matters
  // because the file holds the code in plain text.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  std::string msg = "To: " + email + "\nSubject: Reset your Orvanti password\n\n" +
                    "Someone asked to reset the password of the Orvanti account " + email + ".\n" +
                    "To choose a new password, run\n\n    orvanti-reset-password\n\n" +
                    "and type this code when it asks for it, then the new password:\n\n" +
                    "    Reset code: " + code + "\n\nThe code works once and expires at " +
                    FormatTimestamp(expires).substr(0, 19) + " UTC.\n" +
                    "If you did not ask for this, ignore this message.\n";
  // A short write counts as a failure, and fsync puts the message on disk before the code is
  // committed.
  bool written = fd >= 0 && write(fd, msg.data(), msg.size()) == static_cast<ssize_t>(msg.size()) &&
                 fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!written) {
    txn.Rollback();
    unlink(file.c_str());
    return Internal("could not write the reset message into the outbox");
  }
  // If the commit fails, the code in the message would match nothing, so the file is removed
  // again.
  Status st = live_.Commit(db_, txn, {});
  if (!st.ok()) unlink(file.c_str());
  return st;
}

// Looks the code up, hashes the new password without the mutex, then uses up the code and changes
// the password in one transaction. A password that is empty or too short leaves the code unused,
// so the user can try again with it.
Status Accounts::CompletePasswordReset(std::string_view code, std::string_view new_password, std::string* email) {
  std::string uid;
  auto invalid = [] { return AuthError("invalid-action-code"); };
  {
    MutexLock lock(db_.mu);
    Stmt s(db_.get(), "SELECT uid FROM reset_codes WHERE code_hash = ?1 AND expires_us > ?2");
    s.BindBlob(1, Sha256(code)).Bind(2, Now());
    if (!s.Row()) return invalid();
    uid = std::string(s.Text(0));
  }
  if (new_password.empty()) return AuthError("missing-password");
  if (Utf16Length(new_password) < 6) return WeakPassword();
  std::string hash = HashPassword(new_password, opt_.scrypt, opt_.random_bytes);
  if (hash.empty()) return Internal("password hashing failed");
  MutexLock lock(db_.mu);
  Transaction txn(db_);
  if (!txn.begun()) return db_.Error("starting a transaction");
  // Repeats the first lookup as a delete, because the code may have expired or been used during
  // hashing. Of two resets racing with the same code, only the one whose delete removes the row
  // goes on.
  Stmt d(db_.get(), "DELETE FROM reset_codes WHERE code_hash = ?1 AND expires_us > ?2");
  d.BindBlob(1, Sha256(code)).Bind(2, Now());
  if (!d.Done() || sqlite3_changes(db_.get()) != 1) return invalid();
  Stmt u(db_.get(), "UPDATE accounts SET password_hash = ?1 WHERE uid = ?2");
  u.Bind(1, hash).Bind(2, uid);
  // Ends all sessions of the account, so each device has to sign in with the new password.
  Stmt x(db_.get(), "DELETE FROM sessions WHERE uid = ?1");
  x.Bind(1, uid);
  // Lifts a lockout caused by guesses at the old password, so the user can sign in at once.
  Stmt f(db_.get(), "DELETE FROM sign_in_failures WHERE email = (SELECT email FROM accounts WHERE uid = ?1)");
  f.Bind(1, uid);
  if (!u.Done() || !x.Done() || !f.Done()) return db_.Error("changing the password");
  // The address is optional, and it is filled before the commit, so it means something only when
  // the call returns Ok.
  if (email) {
    Stmt e(db_.get(), "SELECT email FROM accounts WHERE uid = ?1");
    e.Bind(1, uid);
    if (e.Row()) *email = std::string(e.Text(0));
  }
  Change change;
  change.sessions_ended = true;
  return live_.Commit(db_, txn, change);
}

}  // namespace orvanti::cloud
