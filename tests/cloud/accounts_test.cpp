// The backend's accounts: sign-up, sign-in, the remembered session, password resets.

#include "cloud/database.h"
#include "tests/cloud/backend_fixture.h"

namespace orvanti::cloud {
namespace {

// ---------------------------------------------------------------- accounts

using Accounts = BackendTest;

TEST_F(Accounts, SignUpRefusesBadInputWithTheServiceCodesAndMessages) {
  Client first(*backend_);
  first.SignUp("ana@example.com");
  struct Case {
    std::string email, password, code, message;
  };
  // A failing row has one thing wrong, so the code names that fault: bad addresses come with a
  // good password and the other way round. An empty password is told apart from a short one, and
  // the limit is six characters: 12345 is weak, 123456 passes and makes an account. The last row
  // shows that an address in other letter case is the same account.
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

TEST_F(Accounts, RepeatedFailuresLockTheAddressForAWhile) {
  Client owner(*backend_);
  owner.SignUp("ana@example.com", "secret1");
  owner.SignUp("bea@example.com", "secret2");
  Client cl(*backend_);
  auto sign_in = [&](const std::string& e, const std::string& p) {
    return cl.Call("auth.signIn", {{"email", e}, {"password", p}});
  };
  // The fifth failure still answers wrong-password; the lock shows from the sixth attempt on.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Code(sign_in("ana@example.com", "wrong!")), "auth/wrong-password") << i;
  // The right password is refused while locked, and the capital letter shows that the count is
  // kept per address without regard to case.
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
  EXPECT_EQ(Code(sign_in("ana@example.com", "secret1")), "");
  // If the success had not cleared the count, this round would bring it from 4 to 8 and pass the
  // five that lock.
  for (int i = 0; i < 4; ++i) sign_in("ana@example.com", "wrong!");
  EXPECT_EQ(Code(sign_in("ana@example.com", "secret1")), "");
}

// Edits the stored scrypt parameters behind the backend's back and expects an error about the
// hash, not a verdict on the password.
TEST_F(Accounts, AStoredHashBeyondTheScryptLimitsFailsSignInAsInternal) {
  Client owner(*backend_);
  owner.SignUp("ana@example.com", "secret1");
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(DbFile().c_str(), &h), SQLITE_OK);
    Db db(h);
    // The backend still has the file open, so this connection waits up to 5 seconds for a lock
    // instead of failing at once.
    sqlite3_busy_timeout(db.get(), 5000);
    // ln=22, r=32, p=16 would ask scrypt for 128 GiB.
    ASSERT_TRUE(db.Exec("UPDATE accounts SET password_hash = replace(password_hash, 'ln=4,r=8,p=1', "
                        "'ln=22,r=32,p=16') WHERE email = 'ana@example.com'"));
    ASSERT_EQ(sqlite3_changes(db.get()), 1);
  }
  Client cl(*backend_);
  // Right and wrong password must end alike: without a computed key neither can be judged.
  for (const char* password : {"secret1", "wrong!"}) {
    Json r = cl.Call("auth.signIn", {{"email", "ana@example.com"}, {"password", password}});
    EXPECT_EQ(Code(r), "internal");
    EXPECT_NE(Message(r).find("password hash"), std::string::npos) << Message(r);
    EXPECT_EQ(Message(r).find(password), std::string::npos);
  }
}

TEST_F(Accounts, PasswordIsStoredOnlyAsAStandardScryptHashWithItsOwnSalt) {
  // Declared outside the block: the tokens are needed after the clients are gone, and the clients
  // have to go before Close().
  std::vector<std::string> tokens;
  {
    Client a(*backend_), b(*backend_);
    // The same password twice, so that a difference between the stored hashes can come from the
    // salt alone.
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
    // The two groups catch the salt and the key, both in base64; `ln` is the base-2 logarithm of
    // the cost N.
    ASSERT_TRUE(std::regex_match(stored, m, std::regex(R"(\$scrypt\$ln=4,r=8,p=1\$([A-Za-z0-9+/=]+)\$([A-Za-z0-9+/=]+))")))
        << stored;
    std::string salt, key;
    ASSERT_TRUE(DecodeBase64(m[1].str(), &salt));
    ASSERT_TRUE(DecodeBase64(m[2].str(), &key));
    EXPECT_EQ(salt.size(), 16u);
    // Any standard scrypt recomputes the key from the stored parameters.
    std::string pw = "the same password";
    std::string want(key.size(), '\0');
    // ln=4 means N = 2^4 = 16, followed by r = 8 and p = 1; the 0 leaves OpenSSL's default memory
    // limit in place. The output is as long as the stored key, so the two can be compared whole.
    ASSERT_EQ(EVP_PBE_scrypt(pw.data(), pw.size(), reinterpret_cast<const unsigned char*>(salt.data()), salt.size(),
                             16, 8, 1, 0, reinterpret_cast<unsigned char*>(want.data()), want.size()),
              1);
    EXPECT_EQ(want, key);
    salts.push_back(salt);
  }
  ASSERT_EQ(salts.size(), 2u);
  EXPECT_NE(salts[0], salts[1]);
  // Neither the password nor a session token is anywhere in the files.
  std::string bytes = ReadFile(DbFile()) + ReadFile(dir_.path() / "cloud.sqlite3-wal");
  // The write-ahead log is searched too, since SQLite may hold committed pages there that have not
  // reached the main file.
  EXPECT_EQ(bytes.find("the same password"), std::string::npos);
  for (const std::string& t : tokens) EXPECT_EQ(bytes.find(t), std::string::npos);
}

TEST_F(Accounts, SessionSurvivesReopeningUntilSignOut) {
  std::string uid, token;
  {
    Client c(*backend_);
    uid = c.SignUp("ana@example.com");
    token = c.token;
    ASSERT_EQ(Code(c.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  }
  // Close() and Open() put a new backend on the same files, so what is found below was read from
  // disk.
  Close();
  Open();
  Client c(*backend_);
  Json r = c.Call("auth.restore", {{"refreshToken", token}});
  ASSERT_EQ(Code(r), "");
  EXPECT_EQ(r["value"]["uid"], uid);
  EXPECT_EQ(r["value"]["email"], "ana@example.com");
  // Set by hand, as SignIn() below also does after a plain Call(); the document read needs it.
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
    Json r = c.Call(method, {{"email", email}, {"password", "secret1"}, {"remember", remember}});
    EXPECT_EQ(Code(r), "") << r.dump();
    c.token = r["value"].value("refreshToken", "");
    return r["value"];
  }
  // What a fresh start (a new Backend on the same files) resumes; null when nothing.
  Json ResumeAfterReopening(Json args = Json::object()) {
    // Replaces `backend_`, so clients made on the old one must be gone by now; the tests keep
    // theirs in blocks for that reason.
    Close();
    Open();
    Client c(*backend_);
    Json r = c.Call("auth.resume", std::move(args));
    // Nothing to resume is a success with a null value, not an error.
    EXPECT_EQ(Code(r), "") << r.dump();
    return r["value"];
  }
  std::string Files() { return ReadFile(DbFile()) + ReadFile(dir_.path() / "cloud.sqlite3-wal"); }
};

TEST_F(Remembered, ASignInSurvivesReopeningUnderAFreshTokenUntilSignOut) {
  std::string uid, first;
  // Sign-up and sign-in are both run with `remember`. The method name is written into the
  // document, so the later read gives "auth.signIn", the value of the second pass, and `first`
  // holds the token of that pass.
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
  EXPECT_NE(second, first);
  {
    // A client lives no longer than the backend it was made on.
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
  }
  EXPECT_TRUE(ResumeAfterReopening().is_null());
}

TEST_F(Remembered, OnlyASignInThatAsksIsRememberedAndTheNewestReplacesTheOlder) {
  std::string bea;
  {
    Client app(*backend_);
    const std::string ana = SignIn(app, "ana@example.com", true, "auth.createUser")["uid"];
    // The subscription is the witness: it stays silent while the session lives and reports when it
    // is ended.
    ASSERT_EQ(Code(app.Call("store.listenDoc", {{"sub", 1}, {"path", "users/" + ana}})), "");
    // Drops whatever the listen has already delivered, so the counts below start from zero.
    app.log.Take();
    // Another process's plain sign-ins (the harness) leave it alone.
    Client harness(*backend_);
    SignIn(harness, "bea@example.com", false, "auth.createUser");
    SignIn(harness, "ana@example.com", false);
    EXPECT_EQ(app.log.size(), 0u);
    Client probe(*backend_);
    EXPECT_EQ(Code(probe.Call("auth.restore", {{"refreshToken", app.token}})), "");

    // A remembered sign-in as another account replaces it and signs it out.
    bea = SignIn(harness, "bea@example.com", true)["uid"];
    std::vector<Json> ev = app.log.Take();
    // One event: the listener of the session that was signed out gets its end as snapshotError.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0]["event"], "snapshotError");
    EXPECT_EQ(Code(probe.Call("auth.restore", {{"refreshToken", app.token}})), "auth/user-token-expired");
  }
  EXPECT_EQ(ResumeAfterReopening()["uid"], bea);
}

// The session ends here by a password reset and not by a sign-out, and the remembered sign-in must
// go with it.
TEST_F(Remembered, ARevokedSessionIsNotResumed) {
  {
    Client c(*backend_);
    SignIn(c, "ana@example.com", true, "auth.createUser");
    ASSERT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", "ana@example.com"}})), "");
  }
  fs::path outbox = dir_.path() / "outbox";
  std::smatch m;
  std::string text = ReadFile(fs::directory_iterator(outbox)->path());
  ASSERT_TRUE(std::regex_search(text, m, std::regex("Reset code: ([A-Za-z0-9_-]+)")));
  ASSERT_TRUE(backend_->CompletePasswordReset(m[1].str(), "new password").ok());
  EXPECT_TRUE(ResumeAfterReopening().is_null());
}

// Turns a current file back into the older layout by hand, reopens it to run the migration, then
// offers tokens to auth.resume.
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
    // The index goes first because SQLite refuses to drop a column that an index uses. The
    // triggers are dropped by name, since DROP TABLE takes along just those defined on the table
    // itself. With user_version at 1 the next Open() has to migrate.
    ASSERT_TRUE(db.Exec("DROP INDEX sessions_remembered; ALTER TABLE sessions DROP COLUMN remembered; "
                        "DROP TABLE document_changes; DROP TRIGGER document_changes_insert; "
                        "DROP TRIGGER document_changes_replace; DROP TRIGGER document_changes_update; "
                        "DROP TRIGGER document_changes_move; DROP TRIGGER document_changes_delete; "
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
    // A token that is not a string is an error, unlike an unknown one, which gives null.
    EXPECT_EQ(Code(c.Call("auth.resume", {{"refreshToken", 7}})), "invalid-argument");
  }
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(DbFile().c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    Db db(h);
    Stmt s(db.get(), "PRAGMA user_version");
    ASSERT_TRUE(s.Row());
    EXPECT_EQ(s.Int(0), kSchemaVersion);
  }
  // Here the offered token is valid and nothing is remembered yet, so it is taken: same account,
  // new token.
  Json adopted = ResumeAfterReopening({{"refreshToken", kept}});
  ASSERT_TRUE(adopted.is_object());
  EXPECT_EQ(adopted["uid"], uid);
  EXPECT_NE(adopted["refreshToken"], kept);
  // From now on the database alone remembers it; a later offer does not displace it.
  std::string bea_token;
  {
    Client other(*backend_);
    bea_token = SignIn(other, "bea@example.com", false, "auth.createUser")["refreshToken"];
  }
  // The offered token is valid as well, yet the account remembered in the database wins.
  EXPECT_EQ(ResumeAfterReopening({{"refreshToken", bea_token}})["uid"], uid);
}

class PasswordReset : public BackendTest {
 protected:
  // The code from the one message in the outbox (removed after reading).
  std::string TakeCode() {
    fs::path outbox = dir_.path() / "outbox";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(outbox)) files.push_back(e.path());
    // EXPECT and not ASSERT: the fatal kind needs a function that returns void. The check for an
    // empty list then keeps files[0] from being read.
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return "";
    struct stat st;
    stat(files[0].c_str(), &st);
    // The mask drops the file type; 0600 is read and write for the file's owner and nothing for
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text = ReadFile(files[0]);
    EXPECT_NE(text.find("To: ana@example.com"), std::string::npos);
    std::smatch m;
    EXPECT_EQ(text.find("--code"), std::string::npos) << "the code is never meant for a command line";
    EXPECT_TRUE(std::regex_search(text, m, std::regex("Reset code: ([A-Za-z0-9_-]+)")));
    fs::remove(files[0]);
    return m[1].str();
  }
};

TEST_F(PasswordReset, RequestsNameUnknownAndMalformedAddresses) {
  Client c(*backend_);
  c.SignUp("ana@example.com");
  EXPECT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", "nobody@example.com"}})), "auth/user-not-found");
  EXPECT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", "not an address"}})), "auth/invalid-email");
  EXPECT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", ""}})), "auth/missing-email");
  EXPECT_FALSE(fs::exists(dir_.path() / "outbox") && !fs::is_empty(dir_.path() / "outbox"));
}

TEST_F(PasswordReset, CodeWorksOnceSetsTheNewPasswordAndEndsEverySession) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com", "old password");
  ASSERT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "");
  ASSERT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", "ANA@example.com"}})), "");
  const std::string code = TakeCode();
  // Clears what the listen has sent, which leaves the reset's event as the one counted below.
  c.log.Take();

  // Two refusals come first; neither may use up the code, whether for a wrong code or for a
  // password under six characters.
  EXPECT_EQ(backend_->CompletePasswordReset("not-the-code", "new password").code, "auth/invalid-action-code");
  EXPECT_EQ(backend_->CompletePasswordReset(code, "short").code, "auth/weak-password");
  std::string email;
  ASSERT_TRUE(backend_->CompletePasswordReset(code, "new password", &email).ok()) << "a refused try keeps the code";
  EXPECT_EQ(email, "ana@example.com");
  EXPECT_EQ(backend_->CompletePasswordReset(code, "third password").code, "auth/invalid-action-code");
  std::vector<Json> ev = c.log.Take();
  ASSERT_EQ(ev.size(), 1u) << "the session's subscription ends";
  EXPECT_EQ(ev[0]["event"], "snapshotError");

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
  // 61 × 60 = 3660 seconds have passed, a minute over an hour; an expired code answers like an
  // unknown one.
  EXPECT_EQ(backend_->CompletePasswordReset(code, "new password").code, "auth/invalid-action-code");
}

TEST_F(PasswordReset, TheToolTakesCodeAndPasswordFromStandardInput) {
  Client c(*backend_);
  c.SignUp("ana@example.com", "old password");
  ASSERT_EQ(Code(c.Call("auth.sendPasswordReset", {{"email", "ana@example.com"}})), "");
  const std::string code = TakeCode();
  const std::string tool = std::string(ORVANTI_RESET_TOOL) + " --data-dir '" + dir_.path().string() + "'";
  // Feeds `input` to the command and returns its exit code, or -1 when the pipe could not be
  // opened or the process was ended by a signal.
  auto run = [](const std::string& cmd, const std::string& input) {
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
  // Exit 2 is for a call the tool cannot use, 1 for a code that is refused. Two rows carry the
  // valid code, which must still work afterwards. The row without a password line has no newline
  // after the code.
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

  // The \r\n checks that a carriage return is not taken as part of the code. The tool works on the
  // folder while this backend is open, and the sign-in below must see the new password without a
  // reopening.
  EXPECT_EQ(run(tool, code + "\r\ntool password\n"), 0);
  EXPECT_EQ(Code(d.Call("auth.signIn", {{"email", "ana@example.com"}, {"password", "tool password"}})), "");
  EXPECT_NE(run(tool, code + "\nother password\n"), 0) << "the code works once";
}

}  // namespace
}  // namespace orvanti::cloud
