// The backend's objects and access rules.

#include "tests/cloud/backend_fixture.h"

namespace orvanti::cloud {
namespace {

// ----------------------------------------------------------------- objects

using Objects = BackendTest;

// The object path is the uid followed directly by a number, with no slash between: uid "abc" and
// slot 7 give users/abc7.
TEST_F(Objects, UploadStoresTheDecodedBytesAndDownloadGivesThemBack) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  // Both lengths are given because the second part holds a zero byte, at which a plain C string
  // would end; the result is 13 bytes, the first 8 being the PNG signature.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\1\2\3\xff", 5);
  Json up = c.Call("storage.upload", {{"path", "users/" + uid + "7"}, {"base64", EncodeBase64(png)}});
  ASSERT_EQ(Code(up), "");
  EXPECT_EQ(up["value"], (Json{{"fullPath", "users/" + uid + "7"}}));
  Json down = c.Call("storage.download", {{"path", "users/" + uid + "7"}});
  ASSERT_EQ(Code(down), "");
  EXPECT_EQ(down["value"]["base64"], EncodeBase64(png));
  // The upload named no content type, so the backend has to supply this one itself.
  EXPECT_EQ(down["value"]["contentType"], "image/png");
  const Json first_generation = down["value"]["generation"];
  // A second upload to the same path must replace the bytes and not be refused as a duplicate.
  ASSERT_EQ(Code(c.Call("storage.upload", {{"path", "users/" + uid + "7"}, {"base64", EncodeBase64("GIF89a")}})), "");
  down = c.Call("storage.download", {{"path", "users/" + uid + "7"}});
  EXPECT_EQ(down["value"]["base64"], EncodeBase64("GIF89a"));
  EXPECT_NE(down["value"]["generation"], first_generation) << "a new version has a new generation";
}

TEST_F(Objects, OnlyTheOwnAvatarPathsAndThePreviewsAreReachable) {
  Client c(*backend_), other(*backend_), stranger(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  const std::string them = other.SignUp("bea@example.com");
  // The other account's object exists, so the refusal to download it below cannot stem from a
  // missing object.
  ASSERT_EQ(Code(other.Call("storage.upload", {{"path", "users/" + them + "1"}, {"base64", "AAAA"}})), "");
  struct Case {
    Client* who;
    const char* method;
    std::string path;
    std::string code;
  };
  // The order counts: the upload to slot 0 is what the later download of slot 0 finds, while slot
  // 5 was not written and gives object-not-found. Slots run from 0 to 99 without leading zeros, so
  // 99 passes and 100 and 07 are refused. A caller learns that an object is missing where it may
  // read; another's path answers unauthorized although the object is there.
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
    Json r = k.who->Call(k.method, {{"path", k.path}, {"base64", "AAAA"}});
    EXPECT_EQ(Code(r), k.code) << k.method << " " << k.path;
  }
  // An empty path segment is an invalid argument, not a matter of access.
  EXPECT_EQ(Code(c.Call("storage.upload", {{"path", "users//x"}, {"base64", "AAAA"}})), "invalid-argument");
}

// ------------------------------------------------------------ access rules

using AccessRules = BackendTest;

// Sets up documents of one owner, then runs a table of 18 + 3 × 11 = 51 calls that must each be
// refused with the same code and text, and compares the whole database before and after.
TEST_F(AccessRules, AnotherAccountAndASignedOutCallerAreRefusedAndNothingChanges) {
  Client owner(*backend_), intruder(*backend_), stranger(*backend_);
  const std::string uid = owner.SignUp("ana@example.com");
  const std::string them = intruder.SignUp("bea@example.com");
  ASSERT_EQ(Code(owner.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  // The same id exists in the three collections, so the refusals below concern documents that are
  // there.
  for (const char* kind : {"links", "folders", "archivos"})
    ASSERT_EQ(Code(owner.Set(std::string(kind) + "/mine", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");

  struct Case {
    const char* name;
    Client* who;
    std::string method;
    Json args;
  };
  // A missing shortcut is refused like another's, so the answer does not tell whether it exists.
  // The owner itself is refused where a write would change or lose `id_user`: the merge puts in
  // another uid, and the set without merge replaces the whole document with one that has no owner.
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
    // Names the intruder as owner: the new fields alone would be in order, so the refusal has to
    // come from the owner already stored.
    Json theirs = Shortcut(them, "2026-05-05T00:00:00Z");
    cases.push_back({"reads another's shortcut", &intruder, "store.get", {{"path", k + "/mine"}}});
    cases.push_back({"listens to another's shortcut", &intruder, "store.listenDoc", {{"sub", 4}, {"path", k + "/mine"}}});
    cases.push_back({"takes another's shortcut over", &intruder, "store.set", {{"path", k + "/mine"}, {"fields", theirs}}});
    cases.push_back({"edits another's shortcut", &intruder, "store.set", {{"path", k + "/mine"}, {"fields", {{"label", S("x")}}}, {"merge", true}}});
    cases.push_back({"deletes another's shortcut", &intruder, "store.delete", {{"path", k + "/mine"}}});
    cases.push_back({"creates a shortcut for another", &intruder, "store.set", {{"path", k + "/new"}, {"fields", Shortcut(uid, "2026-01-01T00:00:00Z")}}});
    cases.push_back({"queries another's shortcuts", &intruder, "store.listenQuery", ShortcutQuery(5, k, uid)});
    cases.push_back({"queries shortcuts without a filter", &intruder, "store.listenQuery", {{"sub", 6}, {"collection", k}}});
    // This filter does use the caller's own uid, but with "!=", which would match the shortcuts of
    // the others.
    cases.push_back({"queries shortcuts not its own", &intruder, "store.listenQuery",
                     {{"sub", 7}, {"collection", k}, {"where", {{"field", "id_user"}, {"op", "!="}, {"value", S(them)}}}}});
    cases.push_back({"signed out queries shortcuts", &stranger, "store.listenQuery", ShortcutQuery(8, k, uid)});
    // The empty owner must not pass as equal to the missing uid of a signed-out caller.
    cases.push_back({"signed out creates a shortcut", &stranger, "store.set", {{"path", k + "/s"}, {"fields", Shortcut("", "2026-01-01T00:00:00Z")}}});
  }
  const std::string before = DumpDatabase(DbFile());
  for (const Case& k : cases) {
    Json r = k.who->Call(k.method, k.args);
    EXPECT_EQ(Code(r), "permission-denied") << k.name << " (" << k.args.dump().substr(0, 120) << ")";
    EXPECT_EQ(Message(r), "Missing or insufficient permissions.") << k.name;
  }
  EXPECT_EQ(DumpDatabase(DbFile()), before);
  // The refused listens must not have left a subscription that delivers events.
  EXPECT_TRUE(owner.log.Take().empty());
  EXPECT_TRUE(intruder.log.Take().empty());
  EXPECT_TRUE(stranger.log.Take().empty());
}

// The counterpart of the refusals above: the same kinds of calls succeed for the owner, so the
// rules do not simply refuse everything.
TEST_F(AccessRules, TheOwnerReachesItsDocumentsShortcutsAndTheTemplates) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  EXPECT_EQ(Code(c.Set("users/" + uid, {{"nombre", S("Ana")}})), "");
  EXPECT_EQ(Code(c.Get("users/" + uid)), "");
  EXPECT_EQ(Code(c.Set("links/a", Shortcut(uid, "2026-01-01T00:00:00Z"))), "");
  // A merge leaves `id_user` as stored, which is why this passes while the set of the label alone,
  // without merge, is refused above.
  EXPECT_EQ(Code(c.Set("links/a", {{"label", S("b")}}, true)), "");
  EXPECT_EQ(Code(c.Get("links/a")), "");
  EXPECT_EQ(Code(c.Call("store.listenDoc", {{"sub", 1}, {"path", "links/a"}})), "");
  EXPECT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(2, "links", uid))), "");
  // Last of the calls on links/a, since a missing shortcut is refused and not reported as absent.
  EXPECT_EQ(Code(c.Call("store.delete", {{"path", "links/a"}})), "");
  EXPECT_EQ(Code(c.Get("templates/0")), "");
  EXPECT_EQ(Code(c.Call("store.listenQuery", {{"sub", 3}, {"collection", "templates"}})), "");
}

}  // namespace
}  // namespace orvanti::cloud
