/*
 * Drives the embedded backend through its public calls, over a real database file in a temporary
 * directory, and checks replies, events and stored rows. One fixture opens the backend with a
 * clock the tests can move and a seed built from the catalogue, and most suites are further names
 * for that fixture. Clients send calls and gather their events in a log, which the tests empty
 * straight after a reply, because events caused by a call must arrive before it returns. Some
 * helpers write to the file through a second SQLite handle, to create states the access rules or
 * the parser would refuse. Tests that reopen the backend keep the directory, so what they then see
 * comes from disk.
 */
#include "cloud/backend.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <random>
#include <regex>
#include <set>

#include "cloud/sqlite.h"
#include "cloud/test_support.h"
#include "cloud/value.h"

namespace orvanti::cloud {
namespace {

using namespace orvanti::cloud::testing;

// The test clock counts microseconds, so one second is 1,000,000. The 64-bit type matters in
// products such as 61 * 60 * kSecond, which is 3,660,000,000 and would not fit in 32 bits.
constexpr int64_t kSecond = 1000 * 1000;

// Preview bytes the test seed answers for a file name.
std::string FakePreview(std::string_view file) { return std::string("\xFF\xD8\xFF\xE0", 4) + std::string(file); }

// Takes the template list from the source tree but makes up the preview images, so no image files
// are needed. A preview ends with the name it was asked for, which lets the seed test tell whether
// the right file went to the right object and language.
SeedSource CatalogueSeed() {
  SeedSource s;
  s.catalogue = [] { return std::optional<std::string>(ReadFile(fs::path(ORVANTI_SOURCE_DIR) / "art/catalogue.json")); };
  s.preview = [](std::string_view f) { return std::optional<std::string>(FakePreview(f)); };
  return s;
}

// The board's query of one kind of shortcut, as a listenQuery's arguments.
Json ShortcutQuery(int64_t sub, const std::string& kind, const std::string& uid) {
  // The filter on id_user is not optional for the shortcut collections: the access rule tests show
  // the same query refused when the filter is missing, uses another operator or names another
  // account. The order puts the latest edit_date first.
  return {{"sub", sub},
          {"collection", kind},
          {"where", {{"field", "id_user"}, {"op", "=="}, {"value", S(uid)}}},
          {"orderBy", {{"field", "edit_date"}, {"direction", "desc"}}}};
}

// GoogleTest builds a new fixture for each test, so every test starts with its own directory,
// clock and backend, and the same addresses can be signed up again without clashing.
class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }

  // May be called again after Close: the directory stays, so the second backend finds the first
  // one's files. The assertion leaves only this function when it fails. Called from SetUp, that
  // still stops the test body from running, but a later call inside a test does not end that test.
  void Open(bool seed = true) {
    Options o = TestOptions(dir_.path(), clock_);
    if (seed) o.seed = CatalogueSeed();
    backend_ = OpenOrDie(std::move(o));
    ASSERT_TRUE(backend_);
  }
  void Close() { backend_.reset(); }
  // Repeats the file name that Backend::Impl derives from the data directory, so the path can
  // still be used after Close, when there is no backend to ask for database_path(). The two must
  // stay the same.
  fs::path DbFile() const { return dir_.path() / "cloud.sqlite3"; }

  // Stores a document as it is, bypassing the access rules (templates are
  // maintained outside the system).
  void PutRaw(const std::string& coll, const std::string& id, const Json& fields) {
    // Writes through a handle of its own, beside the one the backend holds open. Nothing here
    // tells the backend about the change, so tests look at the result with a new query.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(DbFile().c_str(), &h), SQLITE_OK);
    Db db(h);
    // The backend may hold the write lock at this moment. With the timeout SQLite retries for up
    // to 5000 ms instead of failing at once with a busy error.
    sqlite3_busy_timeout(db.get(), 5000);
    Json canon;
    // An empty answer means the fields were accepted. Storing the canonical form gives the query
    // code the same kind of text as a write through the backend, so a failed comparison points at
    // the query and not at the way the row was written.
    ASSERT_EQ(CanonicalizeFields(fields, "", &canon), "");
    // The owner is NULL because a template belongs to no account. OR REPLACE lets a test overwrite
    // a template that the seed has already stored under the same id.
    Stmt s(db.get(), "INSERT OR REPLACE INTO documents(collection, id, owner, fields, update_us) VALUES(?1, ?2, NULL, ?3, 0)");
    s.Bind(1, coll).Bind(2, id).Bind(3, canon.dump());
    ASSERT_TRUE(s.Done()) << db.errmsg();
  }
  // Stores a row as it is, fields text included (not even JSON if so given).
  void PutRawText(const std::string& coll, const std::string& id, const std::string& owner, const std::string& text) {
    // The owner is passed in separately, not taken from the fields, because the text may not be
    // readable at all. That way a damaged row can still be placed among the rows of a chosen
    // account.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(DbFile().c_str(), &h), SQLITE_OK);
    Db db(h);
    Stmt s(db.get(), "INSERT INTO documents(collection, id, owner, fields, update_us) VALUES(?1, ?2, ?3, ?4, 0)");
    s.Bind(1, coll).Bind(2, id).Bind(3, owner).Bind(4, text);
    ASSERT_TRUE(s.Done()) << db.errmsg();
  }
  // Removes a row without the access rules, which refuse to let any client delete a template.
  // Deleting an id that is not there is no error in SQL, so the assertion holds in that case too.
  void DeleteRaw(const std::string& coll, const std::string& id) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(DbFile().c_str(), &h), SQLITE_OK);
    Db db(h);
    Stmt s(db.get(), "DELETE FROM documents WHERE collection = ?1 AND id = ?2");
    s.Bind(1, coll).Bind(2, id);
    ASSERT_TRUE(s.Done());
  }

  // The first snapshot of a query, taken through a subscription that is
  // then cancelled.
  Json FirstResult(Client& c, Json query_args) {
    // The counter is shared by all tests of the process and starts at 1001, well above the small
    // ids the tests choose for their own subscriptions, so a query made here does not collide with
    // one that is still open on the same client.
    static int64_t sub = 1000;
    query_args["sub"] = ++sub;
    // Drops whatever was logged earlier, so the single event expected below can only come from
    // this listen. A test that still needs older events has to take them before calling this
    // helper.
    c.log.Take();
    Json r = c.Call("store.listenQuery", query_args);
    EXPECT_TRUE(r["ok"].get<bool>()) << r.dump();
    // No waiting is needed, as the first snapshot is delivered before the reply to listenQuery
    // returns. The checks use EXPECT because GoogleTest's ASSERT macros cannot be used in a
    // function that returns a value. With no event the answer is a null value, on which the
    // caller's comparison then fails.
    std::vector<Json> ev = c.log.Take();
    c.Call("store.unlisten", {{"sub", sub}});
    EXPECT_EQ(ev.size(), 1u);
    return ev.empty() ? Json() : ev[0];
  }

  // Members are destroyed in reverse order, so the backend, declared last, goes first, while the
  // directory with its open files and the clock it reads still exist. Keep backend_ at the end.
  TempDir dir_;
  // A clock the test moves; it starts at the real time, which the reset tool
  // (a separate process) uses.
  std::shared_ptr<int64_t> clock_ = std::make_shared<int64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  std::unique_ptr<Backend> backend_;
};

// ---------------------------------------------------------------- accounts

using Accounts = BackendTest;

// The rows include the edges of the rules: five characters are too short and six are enough, and
// an address that differs from an existing one only in its capitals counts as already in use. The
// account for that last row is made before the loop.
TEST_F(Accounts, SignUpRefusesBadInputWithTheServiceCodesAndMessages) {
  Client first(*backend_);
  first.SignUp("ana@example.com");
  struct Case {
    std::string email, password, code, message;
  };
  const std::vector<Case> cases = {
      {"", "secret1", "auth/invalid-email", "Firebase: Error (auth/invalid-email)."},
      {"no-at-sign", "secret1", "auth/invalid-email", "Firebase: Error (auth/invalid-email)."},
      {"two@@example.com", "secret1", "auth/invalid-email", "Firebase: Error (auth/invalid-email)."},
      {"sp ace@example.com", "secret1", "auth/invalid-email", "Firebase: Error (auth/invalid-email)."},
      {"@example.com", "secret1", "auth/invalid-email", "Firebase: Error (auth/invalid-email)."},
      {"new@example.com", "", "auth/missing-password", "Firebase: Error (auth/missing-password)."},
      {"new@example.com", "12345", "auth/weak-password",
       "Firebase: Password should be at least 6 characters (auth/weak-password)."},
      {"six@example.com", "123456", "", ""},
      {"ANA@Example.COM", "secret1", "auth/email-already-in-use", "Firebase: Error (auth/email-already-in-use)."},
  };
  for (const Case& c : cases) {
    Client cl(*backend_);
    Json r = cl.Call("auth.createUser", {{"email", c.email}, {"password", c.password}});
    // Code and Message answer empty strings for a successful reply, which is why the one accepted
    // row, with 123456 as its password, can go through the same two checks as the refusals.
    EXPECT_EQ(Code(r), c.code) << c.email << " / " << c.password;
    EXPECT_EQ(Message(r), c.message) << c.email;
  }
}

TEST_F(Accounts, NewAccountsGetAnIdOf28LettersAndDigitsAndALongSessionToken) {
  Client a(*backend_), b(*backend_);
  Json ra = a.Call("auth.createUser", {{"email", "Ana@Example.com"}, {"password", "secret1"}});
  Json rb = b.Call("auth.createUser", {{"email", "bea@example.com"}, {"password", "secret1"}});
  ASSERT_TRUE(ra["ok"].get<bool>());
  const std::string uid = ra["value"]["uid"], token = ra["value"]["refreshToken"];
  EXPECT_TRUE(std::regex_match(uid, std::regex("[A-Za-z0-9]{28}"))) << uid;
  // 32 random bytes as unpadded base64url: 43 characters, 256 bits.
  EXPECT_TRUE(std::regex_match(token, std::regex("[A-Za-z0-9_-]{43,}")));
  EXPECT_EQ(ra["value"]["email"], "ana@example.com");
  EXPECT_NE(uid, rb["value"]["uid"]);
  EXPECT_NE(token, rb["value"]["refreshToken"]);
}

TEST_F(Accounts, SignInComparesAddressesWithoutCaseAndNamesEachFailure) {
  Client owner(*backend_);
  const std::string uid = owner.SignUp("ana@example.com", "secret1");
  struct Case {
    std::string email, password, code;
  };
  const std::vector<Case> cases = {
      {"ANA@EXAMPLE.COM", "secret1", ""},
      {"ana@example.com", "Secret1", "auth/wrong-password"},
      {"nobody@example.com", "secret1", "auth/user-not-found"},
      {"", "secret1", "auth/invalid-email"},
      {"ana@example.com", "", "auth/missing-password"},
  };
  for (const Case& c : cases) {
    Client cl(*backend_);
    Json r = cl.Call("auth.signIn", {{"email", c.email}, {"password", c.password}});
    EXPECT_EQ(Code(r), c.code) << c.email;
    if (c.code.empty()) {
      EXPECT_EQ(r["value"]["uid"], uid);
      EXPECT_NE(r["value"]["refreshToken"], owner.token) << "each sign-in is a new session";
    } else {
      EXPECT_EQ(Message(r), "Firebase: Error (" + c.code + ").");
    }
  }
}

// Five wrong passwords are each still answered as wrong; the lock shows from the sixth attempt on.
// The second account is there to show that failures count against one address and not against the
// whole backend.
TEST_F(Accounts, RepeatedFailuresLockTheAddressForAWhile) {
  Client owner(*backend_);
  owner.SignUp("ana@example.com", "secret1");
  owner.SignUp("bea@example.com", "secret2");
  Client cl(*backend_);
  auto sign_in = [&](const std::string& e, const std::string& p) {
    return cl.Call("auth.signIn", {{"email", e}, {"password", p}});
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Code(sign_in("ana@example.com", "wrong!")), "auth/wrong-password") << i;
  // This attempt carries the right password, so the refusal can only come from the lock. It also
  // spells the address with a capital, which shows that the count is kept for the normalised
  // address and cannot be avoided by changing case.
  Json locked = sign_in("Ana@example.com", "secret1");
  EXPECT_EQ(Code(locked), "auth/too-many-requests");
  EXPECT_EQ(Message(locked),
            "Firebase: Access to this account has been temporarily disabled due to many failed login attempts. You "
            "can immediately restore it by resetting your password or you can try again later. "
            "(auth/too-many-requests).");
  EXPECT_EQ(Code(sign_in("bea@example.com", "secret2")), "") << "another address is not locked";
  *clock_ += 61 * kSecond;
  // A success clears the count: 4 failures, a success, 4 failures is no lockout.
  for (int i = 0; i < 4; ++i) sign_in("ana@example.com", "wrong!");
  // The clock has moved 61 seconds, which is past the lock, so the old five failures no longer
  // count. If this success did not clear the new four, the four that follow would bring the count
  // to eight, and the last sign-in would be refused because five are enough.
  EXPECT_EQ(Code(sign_in("ana@example.com", "secret1")), "");
  for (int i = 0; i < 4; ++i) sign_in("ana@example.com", "wrong!");
  EXPECT_EQ(Code(sign_in("ana@example.com", "secret1")), "");
}

// Edits the cost parameters inside a stored hash, then signs in with the right and with a wrong
// password. Both must end in the same internal error, so the parameters have to be refused before
// the password makes any difference.
TEST_F(Accounts, AStoredHashBeyondTheScryptLimitsFailsSignInAsInternal) {
  Client owner(*backend_);
  owner.SignUp("ana@example.com", "secret1");
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(DbFile().c_str(), &h), SQLITE_OK);
    Db db(h);
    sqlite3_busy_timeout(db.get(), 5000);
    // ln=22, r=32, p=16 would ask scrypt for 128 GiB.
    ASSERT_TRUE(db.Exec("UPDATE accounts SET password_hash = replace(password_hash, 'ln=4,r=8,p=1', "
                        "'ln=22,r=32,p=16') WHERE email = 'ana@example.com'"));
    // An UPDATE counts the rows its WHERE clause matches, so this proves that the account was
    // found. That the parameters really changed shows below, where even the right password no
    // longer signs in.
    ASSERT_EQ(sqlite3_changes(db.get()), 1);
  }
  Client cl(*backend_);
  for (const char* password : {"secret1", "wrong!"}) {
    Json r = cl.Call("auth.signIn", {{"email", "ana@example.com"}, {"password", password}});
    EXPECT_EQ(Code(r), "internal");
    // The message has to say that the stored password hash is the trouble, and the check after it
    // makes sure that the password just typed is not repeated in the error text.
    EXPECT_NE(Message(r).find("password hash"), std::string::npos) << Message(r);
    EXPECT_EQ(Message(r).find(password), std::string::npos);
  }
}

TEST_F(Accounts, PasswordIsStoredOnlyAsAStandardScryptHashWithItsOwnSalt) {
  // The clients sit in an inner block so that their connections end before Close destroys the
  // backend. Their tokens are copied out first, because the end of the test searches the files for
  // them.
  std::vector<std::string> tokens;
  {
    Client a(*backend_), b(*backend_);
    a.SignUp("ana@example.com", "the same password");
    b.SignUp("bea@example.com", "the same password");
    tokens = {a.token, b.token};
  }
  Close();
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open_v2(DbFile().c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  Db db(h);
  Stmt s(db.get(), "SELECT password_hash FROM accounts ORDER BY email");
  std::vector<std::string> salts;
  while (s.Row()) {
    std::string stored(s.Text(0));
    std::smatch m;
    // Group 1 is the salt and group 2 the derived key, both in base64. The cost part is fixed in
    // the pattern, so a change of the scrypt cost in the test options must be followed here, in
    // the recomputation below and in the test that edits the parameters.
    ASSERT_TRUE(std::regex_match(stored, m, std::regex(R"(\$scrypt\$ln=4,r=8,p=1\$([A-Za-z0-9+/=]+)\$([A-Za-z0-9+/=]+))")))
        << stored;
    std::string salt, key;
    ASSERT_TRUE(DecodeBase64(m[1].str(), &salt));
    ASSERT_TRUE(DecodeBase64(m[2].str(), &key));
    EXPECT_EQ(salt.size(), 16u);
    // Any standard scrypt recomputes the key from the stored parameters.
    std::string pw = "the same password";
    std::string want(key.size(), '\0');
    // ln holds the base-2 logarithm of the work factor, so ln=4 is passed as 16, followed by r=8
    // and p=1. A maxmem of 0 selects the library's own memory limit. Using OpenSSL directly, and
    // not the backend's code, is what shows the stored form to be standard scrypt.
    ASSERT_EQ(EVP_PBE_scrypt(pw.data(), pw.size(), reinterpret_cast<const unsigned char*>(salt.data()), salt.size(),
                             16, 8, 1, 0, reinterpret_cast<unsigned char*>(want.data()), want.size()),
              1);
    EXPECT_EQ(want, key);
    salts.push_back(salt);
  }
  ASSERT_EQ(salts.size(), 2u);
  // Both accounts chose the same password, so equal salts would give equal hashes and reveal that
  // the two passwords are the same.
  EXPECT_NE(salts[0], salts[1]);
  // Neither the password nor a session token is anywhere in the files.
  std::string bytes = ReadFile(DbFile()) + ReadFile(dir_.path() / "cloud.sqlite3-wal");
  // The search covers the write-ahead log as well as the main file, because with WAL a committed
  // row can sit in the log before it is copied into the database.
  EXPECT_EQ(bytes.find("the same password"), std::string::npos);
  for (const std::string& t : tokens) EXPECT_EQ(bytes.find(t), std::string::npos);
}

// The session and the document are written by one backend and read by the next one on the same
// files, so nothing kept in memory can make this pass.
TEST_F(Accounts, SessionSurvivesReopeningUntilSignOut) {
  std::string uid, token;
  {
    Client c(*backend_);
    uid = c.SignUp("ana@example.com");
    token = c.token;
    ASSERT_EQ(Code(c.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  }
  Close();
  Open();
  Client c(*backend_);
  Json r = c.Call("auth.restore", {{"refreshToken", token}});
  ASSERT_EQ(Code(r), "");
  EXPECT_EQ(r["value"]["uid"], uid);
  EXPECT_EQ(r["value"]["email"], "ana@example.com");
  // The new client has not signed in, so it is given the old token by hand, and the Get calls
  // below go out with it. After the sign-out the client still carries the same token and is
  // treated like a caller without a session.
  c.token = token;
  EXPECT_EQ(c.Get("users/" + uid)["value"]["fields"]["nombre"], S("Ana"));

  EXPECT_EQ(Code(c.Call("auth.signOut", {{"refreshToken", token}})), "");
  EXPECT_EQ(Code(c.Call("auth.restore", {{"refreshToken", token}})), "auth/user-token-expired");
  EXPECT_EQ(Code(c.Get("users/" + uid)), "permission-denied") << "a revoked token is signed out";
  EXPECT_EQ(Code(c.Call("auth.restore", {{"refreshToken", "made-up"}})), "auth/user-token-expired");
}

// The sign-in the app resumes at its next start: kept in the database,
// committed before the sign-in's reply, never as the token itself.
class Remembered : public BackendTest {
 protected:
  // Signs in (or up) with `remember` and answers the session value.
  Json SignIn(Client& c, const std::string& email, bool remember, const char* method = "auth.signIn") {
    // The password is fixed, so an account made here with auth.createUser can be entered again
    // later by the same helper. Both methods take the same arguments, which lets one function
    // serve for signing up and signing in.
    Json r = c.Call(method, {{"email", email}, {"password", "secret1"}, {"remember", remember}});
    EXPECT_EQ(Code(r), "") << r.dump();
    c.token = r["value"].value("refreshToken", "");
    return r["value"];
  }
  // What a fresh start (a new Backend on the same files) resumes; null when nothing.
  Json ResumeAfterReopening(Json args = Json::object()) {
    // A successful resume replaces the remembered token, so this helper has an effect besides
    // reading: the token handed out before stops working, and a second call answers yet another
    // one. The value is null when nothing is remembered and no offered token is taken.
    Close();
    Open();
    Client c(*backend_);
    Json r = c.Call("auth.resume", std::move(args));
    EXPECT_EQ(Code(r), "") << r.dump();
    return r["value"];
  }
  // Both files are read because the backend may be running, and recent commits can then be in the
  // write-ahead log and not yet in the main file.
  std::string Files() { return ReadFile(DbFile()) + ReadFile(dir_.path() / "cloud.sqlite3-wal"); }
};

TEST_F(Remembered, ASignInSurvivesReopeningUnderAFreshTokenUntilSignOut) {
  std::string uid, first;
  // Signs up and then signs in, remembered both times. The second session replaces the first as
  // the remembered one, so afterwards first holds the token of the sign-in, and the document's
  // name is the method that wrote it last, auth.signIn.
  for (const char* method : {"auth.createUser", "auth.signIn"}) {
    Client c(*backend_);
    Json v = SignIn(c, "ana@example.com", true, method);
    uid = v["uid"];
    first = c.token;
    ASSERT_EQ(Code(c.Set("users/" + uid, {{"nombre", S(method)}})), "");
  }
  Json resumed = ResumeAfterReopening();
  ASSERT_TRUE(resumed.is_object());
  EXPECT_EQ(resumed["uid"], uid);
  EXPECT_EQ(resumed["email"], "ana@example.com");
  const std::string second = resumed["refreshToken"];
  EXPECT_TRUE(std::regex_match(second, std::regex("[A-Za-z0-9_-]{43,}")));
  // Resuming hands out a new token for the same session. The checks below show the old one
  // refused, so a copy of it left in an earlier page is of no use once the session has been taken
  // over.
  EXPECT_NE(second, first);
  Client c(*backend_);
  c.token = second;
  EXPECT_EQ(c.Get("users/" + uid)["value"]["fields"]["nombre"], S("auth.signIn"));
  // The token handed out before is revoked; neither is in the files.
  EXPECT_EQ(Code(c.Call("auth.restore", {{"refreshToken", first}})), "auth/user-token-expired");
  std::string bytes = Files();
  EXPECT_EQ(bytes.find(first), std::string::npos);
  EXPECT_EQ(bytes.find(second), std::string::npos);

  // Sign-out forgets it, durably.
  ASSERT_EQ(Code(c.Call("auth.signOut", {{"refreshToken", second}})), "");
  EXPECT_TRUE(ResumeAfterReopening().is_null());
}

TEST_F(Remembered, OnlyASignInThatAsksIsRememberedAndTheNewestReplacesTheOlder) {
  // Three clients play different parts: app holds the remembered session and a subscription,
  // harness signs in beside it, and probe checks app's token from outside, without touching app or
  // its log.
  Client app(*backend_);
  const std::string ana = SignIn(app, "ana@example.com", true, "auth.createUser")["uid"];
  ASSERT_EQ(Code(app.Call("store.listenDoc", {{"sub", 1}, {"path", "users/" + ana}})), "");
  app.log.Take();
  // Another process's plain sign-ins (the harness) leave it alone.
  Client harness(*backend_);
  SignIn(harness, "bea@example.com", false, "auth.createUser");
  SignIn(harness, "ana@example.com", false);
  EXPECT_EQ(app.log.size(), 0u);
  Client probe(*backend_);
  EXPECT_EQ(Code(probe.Call("auth.restore", {{"refreshToken", app.token}})), "");

  // A remembered sign-in as another account replaces it and signs it out.
  const std::string bea = SignIn(harness, "bea@example.com", true)["uid"];
  // The sign-in went through harness, yet app gets the event: replacing the remembered session
  // revokes the old one and ends its subscriptions on whatever connection they were opened. One
  // event is expected because app had one subscription.
  std::vector<Json> ev = app.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["event"], "snapshotError");
  EXPECT_EQ(Code(probe.Call("auth.restore", {{"refreshToken", app.token}})), "auth/user-token-expired");
  EXPECT_EQ(ResumeAfterReopening()["uid"], bea);
}

TEST_F(Remembered, ARevokedSessionIsNotResumed) {
  {
    Client c(*backend_);
    SignIn(c, "ana@example.com", true, "auth.createUser");
    ASSERT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", "ana@example.com"}})), "");
  }
  fs::path outbox = dir_.path() / "outbox";
  std::smatch m;
  // One reset was asked for, so the first entry of the outbox is the message. The text is kept in
  // a named string because the match results point into it and are read further down.
  std::string text = ReadFile(fs::directory_iterator(outbox)->path());
  ASSERT_TRUE(std::regex_search(text, m, std::regex("Reset code: ([A-Za-z0-9_-]+)")));
  ASSERT_TRUE(backend_->CompletePasswordReset(m[1].str(), "new password").ok());
  EXPECT_TRUE(ResumeAfterReopening().is_null());
}

// Three sessions matter here: kept stays valid but is not remembered, revoked was signed out, and
// bea's comes later. They show which tokens an offer can turn into the remembered session: a live
// one, and only while nothing is remembered yet.
TEST_F(Remembered, AVersion1DatabaseIsMigratedAndTakesTheTokenThePageKept) {
  std::string uid, kept, revoked;
  {
    Client c(*backend_);
    uid = SignIn(c, "ana@example.com", false, "auth.createUser")["uid"];
    kept = c.token;
    SignIn(c, "ana@example.com", false);
    revoked = c.token;
    ASSERT_EQ(Code(c.Call("auth.signOut", {{"refreshToken", revoked}})), "");
  }
  Close();
  {
    // The file as version 1 left it.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(DbFile().c_str(), &h), SQLITE_OK);
    Db db(h);
    // Takes the database back to its earlier form. The index has to go before the column, since
    // SQLite refuses to drop a column that an index uses. Setting user_version to 1 is what makes
    // the next Open run the migration.
    ASSERT_TRUE(db.Exec("DROP INDEX sessions_remembered; ALTER TABLE sessions DROP COLUMN remembered; "
                        "PRAGMA user_version = 1"))
        << db.errmsg();
  }
  Open();
  {
    Client c(*backend_);
    EXPECT_EQ(Code(c.Call("auth.restore", {{"refreshToken", kept}})), "") << "version 1 sessions stay valid";
    Json v = c.Call("auth.resume");
    EXPECT_TRUE(v["value"].is_null()) << "nothing is remembered after the migration";
    // A revoked or unknown token offered is not taken.
    for (const std::string& offer : {revoked, std::string("made-up")})
      EXPECT_TRUE(c.Call("auth.resume", {{"refreshToken", offer}})["value"].is_null());
    // An offer of the wrong type is a mistake in the request and is reported as one, while an
    // unknown or revoked token merely counts as nothing to resume and gives null.
    EXPECT_EQ(Code(c.Call("auth.resume", {{"refreshToken", 7}})), "invalid-argument");
  }
  {
    // Reads the version through a separate read-only handle, so the check is on what the migration
    // wrote to the file and not on what the backend believes.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(DbFile().c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    Db db(h);
    Stmt s(db.get(), "PRAGMA user_version");
    ASSERT_TRUE(s.Row());
    EXPECT_EQ(s.Int(0), 2);
  }
  // Nothing is remembered at this point, so the live token the page kept is adopted. The session
  // continues for the same account under a new token, as with any other resume.
  Json adopted = ResumeAfterReopening({{"refreshToken", kept}});
  ASSERT_TRUE(adopted.is_object());
  EXPECT_EQ(adopted["uid"], uid);
  EXPECT_NE(adopted["refreshToken"], kept);
  // From now on the database alone remembers it; a later offer does not displace it.
  Client other(*backend_);
  // This token is live too, so it would be adopted if nothing were remembered. The answer is still
  // the first account, which shows that the database takes precedence over what the page offers.
  const std::string bea_token = SignIn(other, "bea@example.com", false, "auth.createUser")["refreshToken"];
  EXPECT_EQ(ResumeAfterReopening({{"refreshToken", bea_token}})["uid"], uid);
}

class PasswordReset : public BackendTest {
 protected:
  // The code from the one message in the outbox (removed after reading).
  std::string TakeCode() {
    fs::path outbox = dir_.path() / "outbox";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(outbox)) files.push_back(e.path());
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return "";
    struct stat st;
    stat(files[0].c_str(), &st);
    // The message holds a code that can set a new password, so only the file's owner may read or
    // write it. The mask strips the file type bits and leaves the permission bits for the
    // comparison.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text = ReadFile(files[0]);
    EXPECT_NE(text.find("To: ana@example.com"), std::string::npos);
    std::smatch m;
    EXPECT_EQ(text.find("--code"), std::string::npos) << "the code is never meant for a command line";
    EXPECT_TRUE(std::regex_search(text, m, std::regex("Reset code: ([A-Za-z0-9_-]+)")));
    fs::remove(files[0]);
    // Copies the code out before the text it points into goes away. If the pattern did not match,
    // the group is unmatched and this gives an empty string, next to the failure already recorded
    // above.
    return m[1].str();
  }
};

TEST_F(PasswordReset, RequestsNameUnknownAndMalformedAddresses) {
  Client c(*backend_);
  c.SignUp("ana@example.com");
  EXPECT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", "nobody@example.com"}})), "auth/user-not-found");
  EXPECT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", "not an address"}})), "auth/invalid-email");
  EXPECT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", ""}})), "auth/missing-email");
  // A refused request must leave no message behind. The outbox may not have been created yet at
  // this point, so a missing directory counts the same as an empty one.
  EXPECT_FALSE(fs::exists(dir_.path() / "outbox") && !fs::is_empty(dir_.path() / "outbox"));
}

TEST_F(PasswordReset, CodeWorksOnceSetsTheNewPasswordAndEndsEverySession) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com", "old password");
  ASSERT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "");
  ASSERT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", "ANA@example.com"}})), "");
  const std::string code = TakeCode();
  // Discards the snapshot of the listen above, so that the events counted at the end come from the
  // reset alone.
  c.log.Take();

  // The order of these tries matters. A wrong code and a too short password come first and must
  // not use the real code up; then it succeeds, and the same code is refused from that moment on.
  // The address is filled in by the successful call.
  EXPECT_EQ(backend_->CompletePasswordReset("not-the-code", "new password").code(), "auth/invalid-action-code");
  EXPECT_EQ(backend_->CompletePasswordReset(code, "short").code(), "auth/weak-password");
  std::string email;
  ASSERT_TRUE(backend_->CompletePasswordReset(code, "new password", &email).ok()) << "a refused try keeps the code";
  EXPECT_EQ(email, "ana@example.com");
  EXPECT_EQ(backend_->CompletePasswordReset(code, "third password").code(), "auth/invalid-action-code");
  std::vector<Json> ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u) << "the session's subscription ends";
  EXPECT_EQ(ev[0]["event"], "snapshotError");

  // The reset ended the session itself and not just its subscription, so the token from before is
  // refused as well. Whoever knew the old password or held an old token has to sign in with the
  // new one.
  EXPECT_EQ(Code(c.Call("auth.restore", {{"refreshToken", c.token}})), "auth/user-token-expired");
  Client d(*backend_);
  EXPECT_EQ(Code(d.Call("auth.signIn", {{"email", "ana@example.com"}, {"password", "old password"}})),
            "auth/wrong-password");
  EXPECT_EQ(Code(d.Call("auth.signIn", {{"email", "ana@example.com"}, {"password", "new password"}})), "");
}

TEST_F(PasswordReset, CodeExpires) {
  Client c(*backend_);
  c.SignUp("ana@example.com", "old password");
  ASSERT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", "ana@example.com"}})), "");
  const std::string code = TakeCode();
  *clock_ += 61 * 60 * kSecond;
  // The code is the right one and has not been used, but it is now 61 minutes old. An expired code
  // gets the same answer as an unknown one, so the caller is not told which of the two it was.
  EXPECT_EQ(backend_->CompletePasswordReset(code, "new password").code(), "auth/invalid-action-code");
}

// Runs the reset tool as a separate process on the data directory that this backend has open, so
// it also covers two processes working on one database: the sign-ins afterwards go through the
// running backend and must see what the tool wrote.
TEST_F(PasswordReset, TheToolTakesCodeAndPasswordFromStandardInput) {
  Client c(*backend_);
  c.SignUp("ana@example.com", "old password");
  ASSERT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", "ana@example.com"}})), "");
  const std::string code = TakeCode();
  // The command goes through the shell. The single quotes keep spaces in the directory name from
  // splitting it, which holds as long as the path itself contains no single quote.
  const std::string tool = std::string(ORVANTI_RESET_TOOL) + " --data-dir '" + dir_.path().string() + "'";
  auto run = [](const std::string& cmd, const std::string& input) {
    // Opened for writing, the pipe becomes the tool's standard input, and its output is thrown
    // away. pclose waits for the end and gives a wait status, not an exit code, hence the two
    // macros. A tool ended by a signal, or one that could not be started, counts as -1.
    FILE* p = popen((cmd + " >/dev/null 2>&1").c_str(), "w");
    if (!p) return -1;
    fputs(input.c_str(), p);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  struct Case {
    const char* name;
    std::string args;
    std::string input;
    int exit;
  };
  // Exit code 2 stands for a call that is incomplete or not allowed, 1 for a code the database
  // refuses. The first row passes the real code as an argument and must still fail, and the third
  // gives it with no password line. Neither may use the code up, since it is needed again below.
  const Case refused[] = {
      {"code on the command line", " --code " + code, "tool password\n", 2},
      {"no input", "", "", 2},
      {"code but no password line", "", code, 2},
      {"wrong code", "", "not-the-code\ntool password\n", 1},
  };
  for (const Case& k : refused) EXPECT_EQ(run(tool + k.args, k.input), k.exit) << k.name;
  Client d(*backend_);
  EXPECT_EQ(Code(d.Call("auth.signIn", {{"email", "ana@example.com"}, {"password", "old password"}})), "")
      << "the refused runs changed nothing";

  // The first line ends in a carriage return and a line feed, as text pasted from some editors
  // does. The tool must drop both, or the code would not match.
  EXPECT_EQ(run(tool, code + "\r\ntool password\n"), 0);
  EXPECT_EQ(Code(d.Call("auth.signIn", {{"email", "ana@example.com"}, {"password", "tool password"}})), "");
  EXPECT_NE(run(tool, code + "\nother password\n"), 0) << "the code works once";
}

// --------------------------------------------------------------- documents

using Documents = BackendTest;

// Each row gives a stored document, a write and the expected result. A merge goes down into maps
// key by key, so writing key 1 of categorias turns Ocio into Casa and leaves key 0 and the other
// fields alone. Arrays are not merged: [1, 2, 3] with [4] gives [4]. An empty map has no keys to
// merge and is taken as a value, so it clears the stored map.
TEST_F(Documents, WholeAndMergeWrites) {
  struct Case {
    const char* name;
    Json before;  // null: no document
    Json write;
    bool merge;
    Json after;
  };
  const Json profile = {{"nombre", S("Ana")},
                        {"categorias", M({{"0", S("Trabajo")}, {"1", S("Ocio")}})},
                        {"settings", M({{"current_template", S("0")}, {"lang", S("es")}})}};
  Json renamed = profile;
  renamed["categorias"] = M({{"0", S("Trabajo")}, {"1", S("Casa")}});
  const std::vector<Case> cases = {
      {"whole write replaces everything", profile, {{"avatar", S("users/x1")}}, false, {{"avatar", S("users/x1")}}},
      {"merge sets only the given fields",
       {{"a", I(1)}, {"b", I(2)}},
       {{"b", I(3)}, {"c", I(4)}},
       true,
       {{"a", I(1)}, {"b", I(3)}, {"c", I(4)}}},
      {"merge sets only the given map keys", profile, {{"categorias", M({{"1", S("Casa")}})}}, true, renamed},
      {"merge reaches keys of nested maps",
       {{"m", M({{"n", M({{"a", I(1)}, {"b", I(2)}})}, {"k", B(true)}})}},
       {{"m", M({{"n", M({{"b", I(3)}})}})}},
       true,
       {{"m", M({{"n", M({{"a", I(1)}, {"b", I(3)}})}, {"k", B(true)}})}}},
      {"merge into a missing document creates it", nullptr, {{"settings", M({{"lang", S("en")}})}}, true,
       {{"settings", M({{"lang", S("en")}})}}},
      {"a map replaces a value that is not a map", {{"a", I(1)}}, {{"a", M({{"k", I(1)}})}}, true,
       {{"a", M({{"k", I(1)}})}}},
      {"a value replaces a map", {{"a", M({{"k", I(1)}})}}, {{"a", I(5)}}, true, {{"a", I(5)}}},
      {"an empty map replaces the map", {{"a", M({{"k", I(1)}})}, {"b", I(1)}}, {{"a", M({})}}, true,
       {{"a", M({})}, {"b", I(1)}}},
      {"arrays are replaced whole", {{"arr", A({I(1), I(2), I(3)})}}, {{"arr", A({I(4)})}}, true,
       {{"arr", A({I(4)})}}},
  };
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  const std::string path = "users/" + uid;
  for (const Case& k : cases) {
    // Every row uses the same path, so the document is removed first. This also works in the first
    // round, when there is none yet, because deleting a missing user document succeeds. A null
    // before leaves it missing.
    ASSERT_EQ(Code(c.Call("store.delete", {{"path", path}})), "");
    if (!k.before.is_null()) ASSERT_EQ(Code(c.Set(path, k.before)), "") << k.name;
    ASSERT_EQ(Code(c.Set(path, k.write, k.merge)), "") << k.name;
    Json got = c.Get(path);
    EXPECT_TRUE(got["value"]["exists"].get<bool>()) << k.name;
    EXPECT_EQ(got["value"]["fields"], k.after) << k.name;
  }
}

// An update (mustExist) changes an existing document only: a shortcut deleted
// meanwhile is refused as the deployed rules refuse it, a missing user
// document is not found, and neither is created.
TEST_F(Documents, AnUpdateChangesOnlyAnExistingDocument) {
  Client c(*backend_), other(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  const std::string them = other.SignUp("bea@example.com");
  ASSERT_EQ(Code(c.Set("links/a", Shortcut(uid, "2026-01-01T00:00:00Z", "old"))), "");
  ASSERT_EQ(Code(other.Set("users/" + them, {{"nombre", S("Bea")}})), "");
  ASSERT_EQ(Code(c.Set("users/" + uid, {{"m", M({{"a", I(1)}, {"b", I(2)}})}, {"k", I(1)}})), "");
  // mustExist turns a write into an update: fields that are not given stay, but a given field is
  // replaced as a whole, and a missing document is not created.
  auto update = [&](Client& who, const std::string& path, Json fields) {
    return who.Call("store.set", {{"path", path}, {"fields", std::move(fields)}, {"mustExist", true}});
  };

  // The date is spelled with six decimals because the whole object is compared below with what is
  // read back, and that comes in the canonical form.
  const Json changed = Shortcut(uid, "2026-02-02T00:00:00.000000Z", "new");
  ASSERT_EQ(Code(update(c, "links/a", {{"edit_date", changed["edit_date"]}, {"label", S("new")}, {"url", changed["url"]}})), "");
  EXPECT_EQ(c.Get("links/a")["value"]["fields"], changed) << "icon, id_folder and id_user stay";
  // Here an update differs from a merge. The stored map has a=1 and b=2, and the write gives b=3
  // alone. A merge would keep a; the update leaves a map with nothing but b. The field k was not
  // mentioned and stays.
  ASSERT_EQ(Code(update(c, "users/" + uid, {{"m", M({{"b", I(3)}})}})), "");
  EXPECT_EQ(c.Get("users/" + uid)["value"]["fields"], (Json{{"m", M({{"b", I(3)}})}, {"k", I(1)}}))
      << "a given map replaces the stored map whole";

  ASSERT_EQ(Code(c.Call("store.delete", {{"path", "links/a"}})), "");
  ASSERT_EQ(Code(c.Call("store.delete", {{"path", "users/" + uid}})), "");
  // Taken after both deletes, so the comparison at the end covers all the refused calls together:
  // none of them may bring a deleted document back or change another row.
  const std::string before = DumpDatabase(DbFile());
  struct Case {
    const char* name;
    Client* who;
    std::string path;
    Json fields;
    std::string code;
    std::string message;
  };
  // A missing shortcut is refused like one that belongs to somebody else, even when the update
  // names the caller as owner, so the answer does not tell whether the id exists. Only the
  // caller's own user document, whose path already shows the owner, is reported as not found.
  const Case refused[] = {
      {"a shortcut deleted meanwhile", &c, "links/a", {{"label", S("x")}, {"id_user", S(uid)}}, "permission-denied",
       "Missing or insufficient permissions."},
      {"the own user document, missing", &c, "users/" + uid, {{"nombre", S("Ana")}}, "not-found",
       "No document to update: users/" + uid},
      {"another's user document", &c, "users/" + them, {{"nombre", S("X")}}, "permission-denied",
       "Missing or insufficient permissions."},
      {"a template", &c, "templates/0", {{"type", I(1)}}, "permission-denied", "Missing or insufficient permissions."},
  };
  for (const Case& k : refused) {
    Json r = update(*k.who, k.path, k.fields);
    EXPECT_EQ(Code(r), k.code) << k.name;
    EXPECT_EQ(Message(r), k.message) << k.name;
  }
  // merge and mustExist ask for different treatment of maps, so a request with both is refused as
  // contradictory and neither is picked silently. The caller may write this document, so the
  // refusal is not one of access.
  Json both = c.Call("store.set", {{"path", "users/" + uid}, {"fields", Json::object()}, {"merge", true}, {"mustExist", true}});
  EXPECT_EQ(Code(both), "invalid-argument");
  EXPECT_EQ(DumpDatabase(DbFile()), before);
}

TEST_F(Documents, ValuesComeBackInTheCanonicalForm) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  // Three of these values are valid but not in the canonical form: an integer given as a number, a
  // time with an offset, and an array without its list of values. The others must come back
  // exactly as they were sent.
  Json in = {{"s", S("ñandú")},
             {"i", Json{{"integerValue", 42}}},
             {"d", D(2.5)},
             {"t", T("2026-12-31T06:00:00.123456+01:00")},
             {"b", B(false)},
             {"n", N()},
             {"m", M({{"k", A({S("x"), I(-7)})}})},
             {"e", Json{{"arrayValue", Json::object()}}}};
  ASSERT_EQ(Code(c.Set("users/" + uid, in)), "");
  Json want = in;
  want["i"] = I(42);
  // 06:00 at an offset of +01:00 is 05:00 in UTC, and the fraction of a second stays the same.
  // Keeping times in one form is what lets equal moments compare as equal.
  want["t"] = T("2026-12-31T05:00:00.123456Z");
  want["e"] = A({});
  EXPECT_EQ(c.Get("users/" + uid)["value"]["fields"], want);
}

TEST_F(Documents, DeletesAndMissingDocuments) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  Json missing = c.Get("users/" + uid);
  // A missing document is a successful answer with exists set to false and the id, but without a
  // fields member. This holds for the caller's own user document; a missing shortcut is refused
  // instead.
  EXPECT_EQ(missing["value"], (Json{{"exists", false}, {"id", uid}}));
  EXPECT_EQ(Code(c.Call("store.delete", {{"path", "users/" + uid}})), "") << "deleting a missing document succeeds";
  ASSERT_EQ(Code(c.Set("users/" + uid, {{"a", I(1)}})), "");
  ASSERT_EQ(Code(c.Call("store.delete", {{"path", "users/" + uid}})), "");
  EXPECT_FALSE(c.Get("users/" + uid)["value"]["exists"].get<bool>());
}

TEST_F(Documents, BadInputGetsAClearErrorAndChangesNothing) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  const std::string me = "users/" + uid;
  ASSERT_EQ(Code(c.Set(me, {{"nombre", S("Ana")}})), "");
  // Wraps a text in 25 maps, one inside the other. The request then places the result in a field
  // of the document, which has to be more than the allowed depth.
  Json deep = S("leaf");
  for (int i = 0; i < 25; ++i) deep = M({{"k", deep}});
  struct Case {
    const char* name;
    Json request;
    std::string code;
  };
  // Builds the whole envelope and not just the arguments, because the last rows damage the
  // envelope itself: no id, a token that is a number, or an array in place of an object. The loop
  // therefore hands the request straight to the connection and does not use Call.
  auto req = [&](const std::string& method, Json args) {
    return Json{{"id", 9}, {"method", method}, {"args", std::move(args)}, {"token", c.token}};
  };
  // The code tells which layer refused: host/bad-request for a broken envelope or an unknown
  // method, invalid-argument for arguments that cannot be used, and a storage code for bad base64.
  // In the row about UTF-8, C3 announces a two-byte character but 28 cannot continue it.
  const std::vector<Case> cases = {
      {"empty document id", req("store.set", {{"path", "users/"}, {"fields", Json::object()}}), "invalid-argument"},
      {"empty collection id", req("store.set", {{"path", "/" + uid}, {"fields", Json::object()}}), "invalid-argument"},
      {"empty middle segment", req("store.set", {{"path", "users//" + uid}, {"fields", Json::object()}}), "invalid-argument"},
      {"sub-collection", req("store.get", {{"path", me + "/x/y"}}), "invalid-argument"},
      {"collection only", req("store.get", {{"path", "users"}}), "invalid-argument"},
      {"path of the wrong type", req("store.get", {{"path", 5}}), "invalid-argument"},
      {"fields not an object", req("store.set", {{"path", me}, {"fields", "x"}}), "invalid-argument"},
      {"untyped value", req("store.set", {{"path", me}, {"fields", {{"a", 5}}}}), "invalid-argument"},
      {"malformed integer", req("store.set", {{"path", me}, {"fields", {{"a", {{"integerValue", "12x"}}}}}}), "invalid-argument"},
      {"malformed timestamp", req("store.set", {{"path", me}, {"fields", {{"a", T("2026-02-30T00:00:00Z")}}}}), "invalid-argument"},
      {"text that is not UTF-8", req("store.set", {{"path", me}, {"fields", {{"a", S("\xC3\x28")}}}}), "invalid-argument"},
      {"nested too deep", req("store.set", {{"path", me}, {"fields", {{"a", deep}}}}), "invalid-argument"},
      {"oversized document", req("store.set", {{"path", me}, {"fields", {{"a", S(std::string(1100000, 'x'))}}}}), "invalid-argument"},
      {"merge not a boolean", req("store.set", {{"path", me}, {"fields", Json::object()}, {"merge", "yes"}}), "invalid-argument"},
      {"filter operator not supported", req("store.listenQuery", {{"sub", 1}, {"collection", "templates"}, {"where", {{"field", "type"}, {"op", "<"}, {"value", I(1)}}}}), "invalid-argument"},
      {"order direction unknown", req("store.listenQuery", {{"sub", 1}, {"collection", "templates"}, {"orderBy", {{"field", "type"}, {"direction", "up"}}}}), "invalid-argument"},
      {"subscription id not an integer", req("store.listenDoc", {{"sub", "one"}, {"path", me}}), "invalid-argument"},
      {"base64 that is not base64", req("storage.upload", {{"path", "users/" + uid + "1"}, {"base64", "###"}}), "storage/invalid-format"},
      {"unknown method", req("store.drop", Json::object()), "host/bad-request"},
      {"args not an object", req("store.get", Json::array()), "host/bad-request"},
      {"no id", Json{{"method", "store.get"}, {"args", {{"path", me}}}}, "host/bad-request"},
      {"not an object", Json::array({1, 2}), "host/bad-request"},
      {"token of the wrong type", Json{{"id", 1}, {"method", "store.get"}, {"args", {{"path", me}}}, {"token", 7}}, "host/bad-request"},
  };
  const std::string before = DumpDatabase(DbFile());
  for (const Case& k : cases) {
    Json r = c.conn->Handle(k.request);
    EXPECT_FALSE(r["ok"].get<bool>()) << k.name;
    EXPECT_EQ(Code(r), k.code) << k.name << ": " << r.dump().substr(0, 300);
    EXPECT_FALSE(Message(r).empty()) << k.name;
    // The oversized row sends 1,100,000 characters, so a message that quoted its input would break
    // this limit by far.
    EXPECT_LT(Message(r).size(), 400u) << k.name << ": the message does not echo the input";
  }
  EXPECT_EQ(DumpDatabase(DbFile()), before);
  EXPECT_TRUE(c.log.Take().empty());
}

// Valid requests with random parts replaced, removed or nested: every one
// gets exactly one well-formed reply, and the process survives.
TEST_F(Documents, MangledRequestsAlwaysGetAReply) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  const std::vector<Json> valid = {
      {{"id", 1}, {"method", "store.set"}, {"args", {{"path", "users/" + uid}, {"fields", {{"m", M({{"k", A({I(1), S("x")})}})}, {"t", T("2026-01-01T00:00:00Z")}}}, {"merge", true}}}},
      {{"id", 2}, {"method", "store.get"}, {"args", {{"path", "users/" + uid}}}},
      {{"id", 3}, {"method", "store.listenQuery"}, {"args", ShortcutQuery(1, "links", uid)}},
      {{"id", 4}, {"method", "store.listenDoc"}, {"args", {{"sub", 2}, {"path", "users/" + uid}}}},
      {{"id", 5}, {"method", "store.delete"}, {"args", {{"path", "links/x"}}}},
      {{"id", 6}, {"method", "storage.upload"}, {"args", {{"path", "users/" + uid + "1"}, {"base64", "AAAA"}}}},
      {{"id", 7}, {"method", "storage.download"}, {"args", {{"path", "templates/101/preview_es.jpg"}}}},
      {{"id", 8}, {"method", "auth.restore"}, {"args", {{"refreshToken", c.token}}}},
      {{"id", 9}, {"method", "store.unlisten"}, {"args", {{"sub", 1}}}},
  };
  // With a fixed seed the generator yields the same numbers on each run, so a failure can be met
  // again. pick needs an n above zero, since it takes a remainder; the one call with a size that
  // varies at run time in mangle comes after a check for an empty value.
  std::mt19937 rng(20261231);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto random_value = [&]() -> Json {
    switch (pick(9)) {
      case 0: return nullptr;
      case 1: return pick(2) == 0;
      case 2: return static_cast<int64_t>(rng()) - (1LL << 31);
      // The generator gives 32-bit values, so subtracting 2^31 spreads them over both signs, from
      // -2147483648 to 2147483647.
      case 3: return -1e308 * static_cast<double>(pick(3));
      // The factor is 0, 1 or 2. That gives negative zero, a very large negative number, or
      // negative infinity, because -2e308 is beyond the range of a double. JSON has no way to
      // write an infinity.
      case 4: return std::string(pick(3) ? "users/" : "", 1) + std::string(pick(40), "a/._\xC3"[pick(5)]);
      case 5: return Json::array({1, "x"});
      case 6: return Json::object({{"integerValue", "99999999999999999999"}});
      // Twenty nines are beyond the largest 64-bit integer, 9223372036854775807, although the text
      // consists of digits only. The next case gives a map that has a field with an empty name.
      case 7: return Json::object({{"mapValue", {{"fields", {{"", N()}}}}}});
      default: return Json::object();
    }
  };
  // Replaces, removes or wraps one randomly chosen node of `j`.
  std::function<void(Json&, int)> mangle = [&](Json& j, int depth) {
    // Goes one level down with a chance of five in six while there is something inside. The other
    // times it stops here and replaces the whole object or array. The depth limit bounds the
    // recursion.
    if ((j.is_object() || j.is_array()) && !j.empty() && depth < 8 && pick(6) != 0) {
      auto it = j.begin();
      std::advance(it, static_cast<long>(pick(j.size())));
      // Erasing makes the iterator invalid, so the function returns at once. The key is asked for
      // only after the check for an object, because iterators over arrays have none.
      if (pick(5) == 0 && j.is_object()) {
        j.erase(it.key());
        return;
      }
      mangle(*it, depth + 1);
      return;
    }
    if (pick(4) == 0)
      j = Json::object({{"mapValue", {{"fields", {{"k", j}}}}}});
    else
      j = random_value();
  };
  int replies = 0, oks = 0;
  for (int i = 0; i < 3000; ++i) {
    // Works on a copy, so damage does not add up over the rounds. Three in four requests carry the
    // token, and one or two nodes are then mangled. The first of them can replace the whole
    // request, which is why the code checks that it is still an object before reaching for its
    // arguments.
    Json req = valid[pick(valid.size())];
    if (pick(4)) req["token"] = c.token;
    // Mostly inside the arguments, where the parsing is.
    for (size_t n = 1 + pick(2); n > 0; --n) mangle(pick(5) && req.is_object() ? req["args"] : req, 0);
    Json r = c.conn->Handle(req);
    // The failure text is dumped with the replace handler because a reply under suspicion may hold
    // bytes that are not UTF-8, and a plain dump would throw on them and hide the real failure.
    ASSERT_TRUE(r.is_object() && r.contains("ok") && r["ok"].is_boolean()) << r.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!r["ok"].get<bool>()) {
      ASSERT_TRUE(r["error"]["code"].is_string());
      ASSERT_TRUE(r["error"]["message"].is_string());
    }
    ++replies;
    oks += r["ok"].get<bool>();
    // Some requests still open subscriptions or trigger them, so the log is emptied in each round
    // and does not grow over the 3000 requests.
    c.log.Take();
  }
  EXPECT_EQ(replies, 3000);
  // Without this check the test would pass even if every request were refused at the envelope and
  // the code behind it were never reached.
  EXPECT_GT(oks, 10) << "some mangled requests are still valid and were carried out";
  // None of the nine methods above signs out, so the client's token is still valid here, and a
  // refusal would mean that the mangled requests had damaged something.
  EXPECT_EQ(Code(c.Get("users/" + uid)), "") << "the backend still answers";
}

// ----------------------------------------------------------------- queries


using Queries = BackendTest;

TEST_F(Queries, ShortcutsOfOneUserNewestFirstTiesByIdDescending) {
  Client owner(*backend_), other(*backend_);
  const std::string uid = owner.SignUp("ana@example.com");
  const std::string them = other.SignUp("bea@example.com");
  for (const std::string kind : {"links", "folders", "archivos"}) {
    const std::vector<std::pair<std::string, Json>> docs = {
        {"a1", T("2026-01-01T00:00:00.000Z")},
        {"b2", T("2026-03-01T00:00:00.000Z")},
        {"c3", T("2026-02-01T00:00:00.000Z")},
        {"t1", T("2026-02-15T10:00:00.000Z")},
        {"t9", T("2026-02-15T10:00:00.000Z")},
        {"t5", T("2026-02-15T10:00:00.000Z")},
        {"s0", S("2026-09-09")},  // texts order after timestamps
        {"z0", N()},              // null orders before everything
    };
    for (const auto& [id, date] : docs) {
      Json f = Shortcut(uid, "2026-01-01T00:00:00Z", id);
      f["edit_date"] = date;
      ASSERT_EQ(Code(owner.Set(kind + "/" + id, f)), "") << id;
    }
    // A document without the field the query orders by is left out of the result, unlike z0, whose
    // field is present but null and which comes last. That is why n0 is missing from the expected
    // list.
    Json undated = Shortcut(uid, "2026-01-01T00:00:00Z", "n0");
    undated.erase("edit_date");
    ASSERT_EQ(Code(owner.Set(kind + "/n0", undated)), "");
    // This shortcut has the newest timestamp of all but belongs to the other account. If the
    // filter let it through, it would show up ahead of b2.
    ASSERT_EQ(Code(other.Set(kind + "/o1", Shortcut(them, "2027-01-01T00:00:00Z"))), "");

    Json snap = FirstResult(owner, {{"collection", kind},
                                    {"where", {{"field", "id_user"}, {"op", "=="}, {"value", S(uid)}}},
                                    {"orderBy", {{"field", "edit_date"}, {"direction", "desc"}}}});
    // s0 leads because texts rank above timestamps and the order is descending. b2 follows with
    // March, then the three documents of 15 February, which tie and so go by id downwards as t9,
    // t5, t1, then c3, a1 and the null. Ties follow the direction of the order and not always
    // rising ids.
    EXPECT_EQ(Ids(snap), (std::vector<std::string>{"s0", "b2", "t9", "t5", "t1", "c3", "a1", "z0"})) << kind;
    // Position 1 is b2. The snapshot must carry the same fields that a plain read gives, so a page
    // can use either one.
    EXPECT_EQ(snap["docs"][1]["fields"], owner.Get(kind + "/b2")["value"]["fields"]);
  }
}

// The owner index answers the shortcut query: rows of other users are never
// read. One that cannot even be parsed, stored before the user's own, shows
// it (a scan would stop at it).
TEST_F(Queries, AShortcutQueryReadsOnlyTheOwnersRows) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  PutRawText("links", "0broken", "!other", "{not json");  // first in every index order
  // The days run from 01 for m0 to 05 for m4, so newest first is m4 down to m0. The date is put
  // together with a fixed zero in front of the digit, which works while i + 1 has a single digit.
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(Code(c.Set("links/m" + std::to_string(i), Shortcut(uid, "2026-01-0" + std::to_string(i + 1) + "T00:00:00Z"))), "");
  Json snap = FirstResult(c, {{"collection", "links"},
                              {"where", {{"field", "id_user"}, {"op", "=="}, {"value", S(uid)}}},
                              {"orderBy", {{"field", "edit_date"}, {"direction", "desc"}}}});
  EXPECT_EQ(Ids(snap), (std::vector<std::string>{"m4", "m3", "m2", "m1", "m0"}));
}

// A row of the user's own that cannot be read: the query fails, or a live
// one ends with an error, instead of answering a shorter list.
TEST_F(Queries, AnUnreadableStoredRowIsAnErrorNotAShortResult) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  ASSERT_EQ(Code(c.Set("links/a", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  ASSERT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "");
  c.log.Take();
  PutRawText("links", "0broken", uid, "{not json");
  // The new listen fails as a whole: it gets an error reply, no event, and no subscription 2 is
  // left behind. That is why the write further down produces one event, for subscription 1.
  Json r = c.Call("store.listenQuery", ShortcutQuery(2, "links", uid));
  EXPECT_EQ(Code(r), "internal");
  EXPECT_TRUE(c.log.Take().empty());
  // Writing another shortcut makes the open query run again, and this is when it meets the damaged
  // row. The writer is not to blame for that row, so its write succeeds and is kept, while the
  // error goes to the subscription.
  ASSERT_EQ(Code(c.Set("links/b", Shortcut(uid, "2026-02-01T00:00:00Z"))), "") << "the write itself stands";
  std::vector<Json> ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["event"], "snapshotError");
  EXPECT_EQ(ev[0]["sub"], 1);
  EXPECT_EQ(ev[0]["error"]["code"], "internal");
  EXPECT_TRUE(c.Get("links/b")["value"]["exists"].get<bool>());
}

// Stored text goes into events as it is: a row that is not a JSON object
// must end the listen with an error, also where no field of it is read (no
// order, the owner index answers the filter).
TEST_F(Queries, AStoredRowThatIsNotAJsonObjectNeverReachesAnEvent) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  ASSERT_EQ(Code(c.Set("links/a", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  const Json unordered = {{"collection", "links"},
                          {"where", {{"field", "id_user"}, {"op", "=="}, {"value", S(uid)}}}};
  // Covers text that does not parse, is cut off or is empty, and also text that is valid JSON but
  // not an object, such as an array or null. The last one holds two objects in a row, which a
  // parser that stops after the first would accept.
  const char* damaged[] = {"{not json", "{\"label\":{\"stringValue\":\"x\"}", "", "[1,2]", "\"text\"", "null",
                           "{\"a\":{}} {\"b\":{}}"};
  int64_t sub = 0;
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    Json args = unordered;
    args["sub"] = ++sub;
    // Each round begins with a healthy listen, so there is a live query to end later. This depends
    // on the bad row of the previous round being gone.
    ASSERT_EQ(Code(c.Call("store.listenQuery", args)), "");
    ASSERT_EQ(c.log.Take().size(), 1u);
    PutRawText("links", "bad", uid, text);

    args["sub"] = ++sub;
    EXPECT_EQ(Code(c.Call("store.listenQuery", args)), "internal");
    EXPECT_EQ(Code(c.Call("store.listenDoc", {{"sub", ++sub}, {"path", "links/bad"}})), "internal");
    EXPECT_EQ(Code(c.Get("links/bad")), "internal");
    EXPECT_TRUE(c.log.Take().empty());

    // The text is also used as the label, so the document differs from the one the previous round
    // stored. This write makes the live query look at its rows again.
    ASSERT_EQ(Code(c.Set("links/a", Shortcut(uid, "2026-01-02T00:00:00Z", text))), "");
    std::vector<Json> ev = c.log.Take();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0]["event"], "snapshotError");
    // A round uses three ids: the healthy query, the failing query and the failing document
    // listen. In the first round these are 1, 2 and 3, so sub - 2 is 1, the one that was live. The
    // two that failed were not registered and get no event.
    EXPECT_EQ(ev[0]["sub"], sub - 2) << "the live query ends";
    EXPECT_EQ(ev[0]["error"]["code"], "internal");
    DeleteRaw("links", "bad");
  }
}

TEST_F(Queries, PremiumTemplatesByTypeThenIdWithMixedTypes) {
  Client c(*backend_);
  c.SignUp("ana@example.com");
  // Removes the premium templates that the seed stored, so the expected list consists of rows
  // written here. The seeded active templates can stay, since their type is 0 and the filter drops
  // them.
  for (const char* id : {"101", "102", "103", "104", "105"}) DeleteRaw("templates", id);
  PutRaw("templates", "p1", {{"type", I(1)}});
  PutRaw("templates", "p2", {{"type", D(1.0)}});  // equal to 1: tie broken by id
  PutRaw("templates", "p3", {{"type", I(2)}});
  PutRaw("templates", "099", {{"type", I(2)}});
  PutRaw("templates", "p4", {{"type", D(3.5)}});
  PutRaw("templates", "zero", {{"type", D(0.0)}});     // 0.0 == 0: not premium
  PutRaw("templates", "negz", {{"type", D(-0.0)}});    // -0.0 == 0 too
  PutRaw("templates", "nt", {{"name_en", S("none")}});  // no type: in neither query
  PutRaw("templates", "nl", {{"type", N()}});           // null is never != anything
  PutRaw("templates", "st", {{"type", S("premium")}});  // texts order after numbers
  PutRaw("templates", "bo", {{"type", B(true)}});       // booleans order before numbers
  Json snap = FirstResult(c, {{"collection", "templates"},
                              {"where", {{"field", "type"}, {"op", "!="}, {"value", I(0)}}}});
  // Without an explicit order, a not-equal query goes by the filtered field and then by id: the
  // boolean, then 1 and 1.0 as equals with p1 before p2, then both twos with 099 before p3, then
  // 3.5, and the text at the end.
  EXPECT_EQ(Ids(snap), (std::vector<std::string>{"bo", "p1", "p2", "099", "p3", "p4", "st"}));
  // The same filter with a double operand.
  Json again = FirstResult(c, {{"collection", "templates"},
                               {"where", {{"field", "type"}, {"op", "!="}, {"value", D(0.0)}}}});
  EXPECT_EQ(Ids(again), Ids(snap));
}

TEST_F(Queries, ActiveTemplatesByIdComparedAsText) {
  Client c(*backend_);
  c.SignUp("ana@example.com");
  PutRaw("templates", "5", {{"type", D(0.0)}});
  PutRaw("templates", "text", {{"type", S("0")}});
  PutRaw("templates", "nt", {{"name_en", S("none")}});
  Json snap = FirstResult(c, {{"collection", "templates"},
                              {"where", {{"field", "type"}, {"op", "=="}, {"value", I(0)}}}});
  // Ids compare character by character, so 12, 17 and 18 come before 2, and 28 before 5. The row
  // with type 0.0 belongs here because it equals 0, while the text 0 is a different type and does
  // not.
  EXPECT_EQ(Ids(snap), (std::vector<std::string>{"0", "1", "12", "17", "18", "2", "28", "5"}));
}

TEST_F(Queries, ExplicitOrderAndNotEqualOnANestedField) {
  Client c(*backend_);
  c.SignUp("ana@example.com");
  PutRaw("templates", "a", {{"type", I(1)}, {"meta", M({{"rank", I(3)}})}});
  PutRaw("templates", "b", {{"type", I(1)}, {"meta", M({{"rank", I(1)}})}});
  PutRaw("templates", "c", {{"type", I(1)}, {"meta", M({{"rank", I(1)}})}});
  PutRaw("templates", "d", {{"type", I(1)}, {"meta", S("flat")}});  // no meta.rank
  PutRaw("templates", "e", {{"type", I(1)}});
  // The dotted name leads into the map meta. Where meta is a text or is missing, as in d, e and
  // the seeded templates, there is no value to compare, so the document is left out although its
  // rank is not 2.
  Json asc = FirstResult(c, {{"collection", "templates"},
                             {"where", {{"field", "meta.rank"}, {"op", "!="}, {"value", I(2)}}}});
  EXPECT_EQ(Ids(asc), (std::vector<std::string>{"b", "c", "a"}));
  Json desc = FirstResult(c, {{"collection", "templates"},
                              {"where", {{"field", "meta.rank"}, {"op", "!="}, {"value", I(2)}}},
                              {"orderBy", {{"field", "meta.rank"}, {"direction", "desc"}}}});
  // Descending turns the ids of a tie around as well: b and c both have rank 1 and came as b, c
  // before, and now c comes first.
  EXPECT_EQ(Ids(desc), (std::vector<std::string>{"a", "c", "b"}));
  Json by_id = FirstResult(c, {{"collection", "templates"}, {"orderBy", {{"field", "__name__"}, {"direction", "desc"}}}});
  // __name__ stands for the document's id. Letters sort after digits, so the largest id is e,
  // ahead of all the seeded templates with their numeric ids.
  EXPECT_EQ(Ids(by_id).front(), "e");
}

// ------------------------------------------------------------ live queries

using LiveQueries = BackendTest;

// Every check empties the log right after a reply, without waiting, so the test passes only if the
// event was delivered before the write was acknowledged. The page relies on this to show a change
// by the time its write settles.
TEST_F(LiveQueries, WholeResultFirstThenAfterEveryChangeBeforeTheWriteSettles) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  ASSERT_EQ(Code(c.Set("links/old", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  ASSERT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "");
  std::vector<Json> ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u) << "the first result arrives before the reply";
  EXPECT_EQ(ev[0]["event"], "snapshot");
  EXPECT_EQ(ev[0]["sub"], 1);
  EXPECT_EQ(Ids(ev[0]), std::vector<std::string>{"old"});

  ASSERT_EQ(Code(c.Set("links/new", Shortcut(uid, "2026-06-01T00:00:00Z"))), "");
  ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u) << "the change arrives before the write's reply";
  EXPECT_EQ(Ids(ev[0]), (std::vector<std::string>{"new", "old"}));

  // Writes that leave the result as it was deliver nothing.
  ASSERT_EQ(Code(c.Set("links/new", Shortcut(uid, "2026-06-01T00:00:00Z"))), "");
  ASSERT_EQ(Code(c.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  ASSERT_EQ(Code(c.Set("folders/f", Shortcut(uid, "2026-06-01T00:00:00Z"))), "");
  EXPECT_TRUE(c.log.Take().empty());

  // Only the date is merged in. It moves from January to 1 July and so passes the other shortcut's
  // 1 June, which shows that the whole list is put in order again and not just patched in place.
  ASSERT_EQ(Code(c.Set("links/old", {{"edit_date", T("2026-07-01T00:00:00Z")}}, true)), "");
  ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(Ids(ev[0]), (std::vector<std::string>{"old", "new"})) << "an edit reorders";

  ASSERT_EQ(Code(c.Call("store.delete", {{"path", "links/new"}})), "");
  ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(Ids(ev[0]), std::vector<std::string>{"old"});

  ASSERT_EQ(Code(c.Call("store.unlisten", {{"sub", 1}})), "");
  ASSERT_EQ(Code(c.Set("links/third", Shortcut(uid, "2026-08-01T00:00:00Z"))), "");
  EXPECT_TRUE(c.log.Take().empty()) << "a cancelled subscription is silent";
}

TEST_F(LiveQueries, AnotherConnectionsWritesReachTheSubscriptionBeforeTheyAreAcknowledged) {
  Client board(*backend_), second(*backend_);
  const std::string uid = board.SignUp("ana@example.com");
  // The same address is used twice on purpose. The second client must end up in the same account
  // with a session of its own, as its write to the first client's user document below has to be
  // allowed.
  second.SignUp("ana@example.com");
  ASSERT_EQ(Code(board.Call("store.listenDoc", {{"sub", 7}, {"path", "users/" + uid}})), "");
  std::vector<Json> ev = board.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0], (Json{{"event", "snapshot"}, {"sub", 7}, {"exists", false}, {"id", uid}}));
  ASSERT_EQ(Code(second.Set("users/" + uid, {{"settings", M({{"lang", S("en")}})}}, true)), "");
  ev = board.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_TRUE(ev[0]["exists"].get<bool>());
  EXPECT_EQ(ev[0]["fields"]["settings"], M({{"lang", S("en")}}));
  EXPECT_TRUE(second.log.Take().empty());

  // A connection that is gone delivers nothing and its subscriptions end.
  board.conn.reset();
  ASSERT_EQ(Code(second.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  EXPECT_EQ(board.log.size(), 0u);
}

TEST_F(LiveQueries, SubscriptionIdsAreUniquePerConnection) {
  Client a(*backend_), b(*backend_);
  const std::string uid = a.SignUp("ana@example.com");
  b.SignUp("ana@example.com");
  ASSERT_EQ(Code(a.Call("store.listenDoc", {{"sub", 1}, {"path", "users/" + uid}})), "");
  // Number 1 is taken on this connection by a document listen, and a query may not use it either,
  // as both kinds share one set of ids. The other connection has its own set and may use 1.
  EXPECT_EQ(Code(a.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "invalid-argument");
  EXPECT_EQ(Code(b.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "");
}

TEST_F(LiveQueries, SignOutEndsTheSessionsSubscriptionsWithAnError) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  ASSERT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(3, "archivos", uid))), "");
  c.log.Take();
  ASSERT_EQ(Code(c.Call("auth.signOut", {{"refreshToken", c.token}})), "");
  std::vector<Json> ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["event"], "snapshotError");
  // The listening page gets the code it would get for any refused read, so it needs no special
  // handling for a session that has ended.
  EXPECT_EQ(ev[0]["error"]["code"], "permission-denied");
  Client d(*backend_);
  // A new session of the same account writes a shortcut that the old query would have matched. The
  // first client's connection is still open, so its silence shows that the subscription itself has
  // ended.
  d.SignUp("ana@example.com");
  ASSERT_EQ(Code(d.Set("archivos/x", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  EXPECT_TRUE(c.log.Take().empty());
}

TEST_F(LiveQueries, ADocumentTakenOverByAnotherAccountEndsTheSubscription) {
  Client owner(*backend_), intruder(*backend_);
  const std::string uid = owner.SignUp("ana@example.com");
  const std::string them = intruder.SignUp("bea@example.com");
  ASSERT_EQ(Code(owner.Set("links/x", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  ASSERT_EQ(Code(owner.Call("store.listenDoc", {{"sub", 1}, {"path", "links/x"}})), "");
  ASSERT_EQ(Code(owner.Call("store.delete", {{"path", "links/x"}})), "");
  std::vector<Json> ev = owner.log.Take();
  // The first event is the snapshot from the listen, the second reports the delete. The
  // subscription outlives its document and goes on waiting for that id, although a new read of a
  // missing shortcut would be refused.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_FALSE(ev[1]["exists"].get<bool>());
  ASSERT_EQ(Code(intruder.Set("links/x", Shortcut(them, "2026-02-02T00:00:00Z", "theirs"))), "");
  ev = owner.log.Take();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["event"], "snapshotError");
  // The owner is told that the listen has ended, but nothing of the new document may be in that
  // event. The other account's next change then reaches nobody, so the error comes once.
  EXPECT_EQ(ev[0].dump().find("theirs"), std::string::npos);
  ASSERT_EQ(Code(intruder.Set("links/x", {{"label", S("again")}}, true)), "");
  EXPECT_TRUE(owner.log.Take().empty());
}

// ----------------------------------------------------------------- objects

using Objects = BackendTest;

TEST_F(Objects, UploadStoresTheDecodedBytesAndDownloadGivesThemBack) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  // Both parts are given an explicit length because the data contains a zero byte, where a plain C
  // string would end.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\1\2\3\xff", 5);
  Json up = c.Call("storage.upload", {{"path", "users/" + uid + "7"}, {"base64", EncodeBase64(png)}});
  ASSERT_EQ(Code(up), "");
  EXPECT_EQ(up["value"], (Json{{"fullPath", "users/" + uid + "7"}}));
  Json down = c.Call("storage.download", {{"path", "users/" + uid + "7"}});
  ASSERT_EQ(Code(down), "");
  EXPECT_EQ(down["value"]["base64"], EncodeBase64(png));
  // The upload request names no content type, yet the download has one.
  EXPECT_EQ(down["value"]["contentType"], "image/png");
  // The generation is kept to compare with the one after the second upload to the same path. The
  // test asks only that they differ, not that the number grows.
  const Json first_generation = down["value"]["generation"];
  ASSERT_EQ(Code(c.Call("storage.upload", {{"path", "users/" + uid + "7"}, {"base64", EncodeBase64("GIF89a")}})), "");
  down = c.Call("storage.download", {{"path", "users/" + uid + "7"}});
  EXPECT_EQ(down["value"]["base64"], EncodeBase64("GIF89a"));
  EXPECT_NE(down["value"]["generation"], first_generation) << "a new version has a new generation";
}

TEST_F(Objects, OnlyTheOwnAvatarPathsAndThePreviewsAreReachable) {
  Client c(*backend_), other(*backend_), stranger(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  const std::string them = other.SignUp("bea@example.com");
  ASSERT_EQ(Code(other.Call("storage.upload", {{"path", "users/" + them + "1"}, {"base64", "AAAA"}})), "");
  struct Case {
    Client* who;
    const char* method;
    std::string path;
    std::string code;
  };
  // An avatar path is users/, the account's id and a number from 0 to 99 without a leading zero,
  // so 0 and 99 pass while 100, 07, no number and a file extension are refused. Ids have 28
  // characters, so it is clear where the number begins. The rows run in order: the download of
  // number 0 needs the upload in the first row.
  const std::vector<Case> cases = {
      {&c, "storage.upload", "users/" + uid + "0", ""},
      {&c, "storage.upload", "users/" + uid + "99", ""},
      {&c, "storage.upload", "users/" + uid + "100", "storage/unauthorized"},
      {&c, "storage.upload", "users/" + uid + "07", "storage/unauthorized"},
      {&c, "storage.upload", "users/" + uid, "storage/unauthorized"},
      {&c, "storage.upload", "users/" + uid + "1.png", "storage/unauthorized"},
      {&c, "storage.upload", "users/" + them + "2", "storage/unauthorized"},
      {&c, "storage.upload", "templates/101/preview_es.jpg", "storage/unauthorized"},
      {&stranger, "storage.upload", "users/" + uid + "3", "storage/unauthorized"},
      {&c, "storage.download", "users/" + uid + "0", ""},
      {&c, "storage.download", "users/" + uid + "5", "storage/object-not-found"},
      {&c, "storage.download", "", "storage/object-not-found"},
      {&c, "storage.download", "users/" + them + "1", "storage/unauthorized"},
      {&c, "storage.download", "templates/101/preview_es.jpg", ""},
      {&c, "storage.download", "templates/999/preview_es.jpg", "storage/object-not-found"},
      {&stranger, "storage.download", "templates/101/preview_es.jpg", "storage/unauthorized"},
  };
  for (const Case& k : cases) {
    // Sends the same arguments for both methods; a download has no use for the base64 field and
    // must not mind it.
    Json r = k.who->Call(k.method, {{"path", k.path}, {"base64", "AAAA"}});
    EXPECT_EQ(Code(r), k.code) << k.method << " " << k.path;
  }
  // A path with an empty segment is not a valid path at all, so it is refused for its form before
  // the question of access arises.
  EXPECT_EQ(Code(c.Call("storage.upload", {{"path", "users//x"}, {"base64", "AAAA"}})), "invalid-argument");
}

// ------------------------------------------------------------ access rules

using AccessRules = BackendTest;

TEST_F(AccessRules, AnotherAccountAndASignedOutCallerAreRefusedAndNothingChanges) {
  Client owner(*backend_), intruder(*backend_), stranger(*backend_);
  const std::string uid = owner.SignUp("ana@example.com");
  const std::string them = intruder.SignUp("bea@example.com");
  ASSERT_EQ(Code(owner.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  for (const char* kind : {"links", "folders", "archivos"})
    ASSERT_EQ(Code(owner.Set(std::string(kind) + "/mine", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");

  struct Case {
    const char* name;
    Client* who;
    std::string method;
    Json args;
  };
  // All rows expect the same code and text, so an answer does not show whether a document exists.
  // Two rows have the owner change its own shortcut: giving it to another account, and a whole
  // write that leaves out id_user. Both are refused, because a stored shortcut must still belong
  // to the caller after the write.
  std::vector<Case> cases = {
      {"reads another's user document", &intruder, "store.get", {{"path", "users/" + uid}}},
      {"listens to another's user document", &intruder, "store.listenDoc", {{"sub", 1}, {"path", "users/" + uid}}},
      {"replaces another's user document", &intruder, "store.set", {{"path", "users/" + uid}, {"fields", {{"nombre", S("X")}}}}},
      {"merges into another's user document", &intruder, "store.set", {{"path", "users/" + uid}, {"fields", {{"nombre", S("X")}}}, {"merge", true}}},
      {"deletes another's user document", &intruder, "store.delete", {{"path", "users/" + uid}}},
      {"queries the users", &owner, "store.listenQuery", {{"sub", 2}, {"collection", "users"}}},
      {"changes a template", &owner, "store.set", {{"path", "templates/0"}, {"fields", {{"type", I(1)}}}, {"merge", true}}},
      {"adds a template", &owner, "store.set", {{"path", "templates/77"}, {"fields", {{"type", I(0)}}}}},
      {"deletes a template", &owner, "store.delete", {{"path", "templates/0"}}},
      {"writes another collection", &owner, "store.set", {{"path", "notes/1"}, {"fields", Json::object()}}},
      {"deletes a missing shortcut", &owner, "store.delete", {{"path", "links/none"}}},
      {"reads a missing shortcut", &owner, "store.get", {{"path", "links/none"}}},
      {"gives its shortcut away", &owner, "store.set", {{"path", "links/mine"}, {"fields", {{"id_user", S(them)}}}, {"merge", true}}},
      {"drops the owner of its shortcut", &owner, "store.set", {{"path", "links/mine"}, {"fields", {{"label", S("x")}}}}},
      {"signed out reads a template", &stranger, "store.get", {{"path", "templates/0"}}},
      {"signed out queries the templates", &stranger, "store.listenQuery", {{"sub", 3}, {"collection", "templates"}}},
      {"signed out writes a user document", &stranger, "store.set", {{"path", "users/" + uid}, {"fields", Json::object()}}},
      {"signed out deletes a user document", &stranger, "store.delete", {{"path", "users/" + uid}}},
  };
  for (const char* kind : {"links", "folders", "archivos"}) {
    const std::string k = kind;
    // Names the intruder as owner, so the new content alone would be allowed. The refusal has to
    // come from the document already stored there, which belongs to somebody else.
    Json theirs = Shortcut(them, "2026-05-05T00:00:00Z");
    cases.push_back({"reads another's shortcut", &intruder, "store.get", {{"path", k + "/mine"}}});
    cases.push_back({"listens to another's shortcut", &intruder, "store.listenDoc", {{"sub", 4}, {"path", k + "/mine"}}});
    cases.push_back({"takes another's shortcut over", &intruder, "store.set", {{"path", k + "/mine"}, {"fields", theirs}}});
    cases.push_back({"edits another's shortcut", &intruder, "store.set", {{"path", k + "/mine"}, {"fields", {{"label", S("x")}}}, {"merge", true}}});
    cases.push_back({"deletes another's shortcut", &intruder, "store.delete", {{"path", k + "/mine"}}});
    cases.push_back({"creates a shortcut for another", &intruder, "store.set", {{"path", k + "/new"}, {"fields", Shortcut(uid, "2026-01-01T00:00:00Z")}}});
    cases.push_back({"queries another's shortcuts", &intruder, "store.listenQuery", ShortcutQuery(5, k, uid)});
    // A query without the owner filter is refused and not quietly narrowed to the caller's own
    // rows. The same goes for a not-equal filter, which would ask for the rows of all the other
    // accounts.
    cases.push_back({"queries shortcuts without a filter", &intruder, "store.listenQuery", {{"sub", 6}, {"collection", k}}});
    cases.push_back({"queries shortcuts not its own", &intruder, "store.listenQuery",
                     {{"sub", 7}, {"collection", k}, {"where", {{"field", "id_user"}, {"op", "!="}, {"value", S(them)}}}}});
    cases.push_back({"signed out queries shortcuts", &stranger, "store.listenQuery", ShortcutQuery(8, k, uid)});
    cases.push_back({"signed out creates a shortcut", &stranger, "store.set", {{"path", k + "/s"}, {"fields", Shortcut("", "2026-01-01T00:00:00Z")}}});
  }
  // Compares the whole database before and after instead of single documents, so a side effect
  // anywhere in it would be noticed. The logs below must be empty too, as a refused listen may not
  // deliver a first snapshot.
  const std::string before = DumpDatabase(DbFile());
  for (const Case& k : cases) {
    Json r = k.who->Call(k.method, k.args);
    EXPECT_EQ(Code(r), "permission-denied") << k.name << " (" << k.args.dump().substr(0, 120) << ")";
    EXPECT_EQ(Message(r), "Missing or insufficient permissions.") << k.name;
  }
  EXPECT_EQ(DumpDatabase(DbFile()), before);
  EXPECT_TRUE(owner.log.Take().empty());
  EXPECT_TRUE(intruder.log.Take().empty());
  EXPECT_TRUE(stranger.log.Take().empty());
}

// The counterpart to the test above: without it, rules that refused everything would pass. The
// steps build on each other, as the shortcut has to be created before it can be read, listened to
// and deleted.
TEST_F(AccessRules, TheOwnerReachesItsDocumentsShortcutsAndTheTemplates) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  EXPECT_EQ(Code(c.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  EXPECT_EQ(Code(c.Get("users/" + uid)), "");
  EXPECT_EQ(Code(c.Set("links/a", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  EXPECT_EQ(Code(c.Set("links/a", {{"label", S("b")}}, true)), "");
  EXPECT_EQ(Code(c.Get("links/a")), "");
  EXPECT_EQ(Code(c.Call("store.listenDoc", {{"sub", 1}, {"path", "links/a"}})), "");
  EXPECT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(2, "links", uid))), "");
  EXPECT_EQ(Code(c.Call("store.delete", {{"path", "links/a"}})), "");
  EXPECT_EQ(Code(c.Get("templates/0")), "");
  EXPECT_EQ(Code(c.Call("store.listenQuery", {{"sub", 3}, {"collection", "templates"}})), "");
}

// ------------------------------------------------------------------- seed

using Seed = BackendTest;

TEST_F(Seed, ActiveAndPremiumTemplatesFromTheCatalogueWithPreviewObjects) {
  // The expected values come from the same catalogue that the seed reads, so changed names or
  // images need no change here. The ids of the active templates and the twelve folder slots are
  // written out and have to be kept in step by hand.
  Json cat = Json::parse(ReadFile(fs::path(ORVANTI_SOURCE_DIR) / "art/catalogue.json"));
  Client c(*backend_);
  c.SignUp("ana@example.com");
  Json active = FirstResult(c, {{"collection", "templates"},
                                {"where", {{"field", "type"}, {"op", "=="}, {"value", I(0)}}}});
  EXPECT_EQ(Ids(active), (std::vector<std::string>{"0", "1", "12", "17", "18", "2", "28"}));
  for (const Json& t : cat["active"]) {
    Json doc = c.Get("templates/" + t["id"].get<std::string>())["value"]["fields"];
    EXPECT_EQ(doc["name_es"], S(t["name_es"])) << t["id"];
    EXPECT_EQ(doc["name_en"], S(t["name_en"]));
    EXPECT_EQ(doc["type"], I(0));
    // Stored values carry their type, so reaching the list takes a step through arrayValue and
    // values, and each slot in turn through mapValue and fields.
    const Json& slots = doc["folders"]["arrayValue"]["values"];
    ASSERT_EQ(slots.size(), 12u) << t["id"];
    for (size_t i = 0; i < 12; ++i) {
      const Json& f = slots[i]["mapValue"]["fields"];
      EXPECT_EQ(f["id"], I(t["folders"][i]["id"].get<int64_t>()));
      EXPECT_EQ(f["img"], S(t["folders"][i]["img"]));
      EXPECT_EQ(f["label_es"], S(t["folders"][i]["label_es"]));
      EXPECT_EQ(f["label_en"], S(t["folders"][i]["label_en"]));
    }
  }
  Json premium = FirstResult(c, {{"collection", "templates"},
                                 {"where", {{"field", "type"}, {"op", "!="}, {"value", I(0)}}}});
  ASSERT_EQ(premium["docs"].size(), cat["premium"].size());
  for (const Json& t : cat["premium"]) {
    Json doc = c.Get("templates/" + t["id"].get<std::string>())["value"]["fields"];
    EXPECT_EQ(doc["type"], I(t["type"].get<int64_t>()));
    for (const char* lang : {"es", "en"}) {
      // The catalogue's image path has two uses that must agree: it is stored in the template's
      // field, and it is the name under which the preview object can be downloaded.
      const std::string path = t[std::string("img_") + lang];
      EXPECT_EQ(doc[std::string("img_") + lang], S(path));
      Json obj = c.Call("storage.download", {{"path", path}});
      ASSERT_EQ(Code(obj), "") << path;
      // The made-up preview ends with the file name it was requested for, so swapped languages or
      // mixed-up templates would give different bytes and fail here.
      EXPECT_EQ(obj["value"]["base64"], EncodeBase64(FakePreview(t[std::string("preview_") + lang].get<std::string>())));
      EXPECT_EQ(obj["value"]["contentType"], "image/jpeg");
    }
  }
}

TEST_F(Seed, HappensOnceAndIsRetriedWhenTheCatalogueWasMissing) {
  // Removes one seeded template and starts again on the same files. It stays away, so the backend
  // must remember that it has seeded and does not just look for missing templates.
  DeleteRaw("templates", "0");
  Close();
  Open();
  Client c(*backend_);
  c.SignUp("ana@example.com");
  EXPECT_FALSE(c.Get("templates/0")["value"]["exists"].get<bool>()) << "a second start seeds nothing";
  // A connection must not outlive its backend, because its destructor takes the backend's lock and
  // removes its listener there. The client itself lives until the end of the test, so its
  // connection is ended by hand.
  c.conn.reset();
  Close();

  TempDir other;
  // No seed source is set, as if the catalogue were missing. The backend must still open and serve
  // accounts, just without templates, and must not record the seeding as done. The options are
  // passed as a copy, because they are used again below with a seed.
  Options o = TestOptions(other.path());
  auto empty = OpenOrDie(o);
  ASSERT_TRUE(empty);
  Client d(*empty);
  d.SignUp("ana@example.com");
  EXPECT_FALSE(d.Get("templates/1")["value"]["exists"].get<bool>());
  d.conn.reset();
  empty.reset();
  o.seed = CatalogueSeed();
  auto seeded = OpenOrDie(o);
  ASSERT_TRUE(seeded);
  Client e(*seeded);
  e.SignUp("ana@example.com");
  // The same directory now has its templates, so the earlier start without a catalogue did not use
  // up the one seeding that a database gets.
  EXPECT_TRUE(e.Get("templates/1")["value"]["exists"].get<bool>());
}

}  // namespace
}  // namespace orvanti::cloud
