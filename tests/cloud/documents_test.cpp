// The backend's documents and queries.

#include "tests/cloud/backend_fixture.h"

namespace orvanti::cloud {
namespace {

// --------------------------------------------------------------- documents

using Documents = BackendTest;

// The cases share one user document. Each puts it in its `before` state, does one write and
// compares all the fields, so a field wrongly kept or lost shows up as well as a wrong value.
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
  // Only key "1" of categorias differs from the profile. The merge that sends just that key must
  // leave key "0", nombre and settings as they were.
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
    // Clears what the previous case left. In the first round there is nothing to delete, which
    // works because deleting a missing document succeeds.
    ASSERT_EQ(Code(c.Call("store.delete", {{"path", path}})), "");
    // The setup is a whole write, so it does not depend on the merging under test. A null `before`
    // skips it and leaves the document missing.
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
  // Sends mustExist without merge. Both kinds of write keep the top-level fields that are not
  // given, but they treat a given map differently.
  auto update = [&](Client& who, const std::string& path, Json fields) {
    return who.Call("store.set", {{"path", path}, {"fields", std::move(fields)}, {"mustExist", true}});
  };

  // The whole shortcut as it should read afterwards. The update sends three of its fields, so
  // comparing against all of them also proves that the others were kept.
  const Json changed = Shortcut(uid, "2026-02-02T00:00:00.000000Z", "new");
  ASSERT_EQ(Code(update(c, "links/a", {{"edit_date", changed["edit_date"]}, {"label", S("new")}, {"url", changed["url"]}})), "");
  EXPECT_EQ(c.Get("links/a")["value"]["fields"], changed) << "icon, id_folder and id_user stay";
  // The stored map is {a: 1, b: 2} and the update gives {b: 3}. The result is {b: 3}, where a
  // merge would have left {a: 1, b: 3}; k is not named and stays.
  ASSERT_EQ(Code(update(c, "users/" + uid, {{"m", M({{"b", I(3)}})}})), "");
  EXPECT_EQ(c.Get("users/" + uid)["value"]["fields"], (Json{{"m", M({{"b", I(3)}})}, {"k", I(1)}}))
      << "a given map replaces the stored map whole";

  ASSERT_EQ(Code(c.Call("store.delete", {{"path", "links/a"}})), "");
  ASSERT_EQ(Code(c.Call("store.delete", {{"path", "users/" + uid}})), "");
  // Taken after the two deletes, so that the comparison at the end covers only the refused
  // updates. A document created by one of them would show.
  const std::string before = DumpDatabase(DbFile());
  struct Case {
    const char* name;
    Client* who;
    std::string path;
    Json fields;
    std::string code;
    std::string message;
  };
  // The first two cases both name a missing document and get different codes: the shortcut is
  // refused by the rules, while users may learn that their own document does not exist. Bea's
  // document does exist, so its refusal is about ownership.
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
  // The two modes exclude each other. The document is still missing here, yet the answer is
  // invalid-argument and not not-found, so the arguments are judged before the document is looked
  // up.
  Json both = c.Call("store.set", {{"path", "users/" + uid}, {"fields", Json::object()}, {"merge", true}, {"mustExist", true}});
  EXPECT_EQ(Code(both), "invalid-argument");
  EXPECT_EQ(DumpDatabase(DbFile()), before);
}

TEST_F(Documents, ValuesComeBackInTheCanonicalForm) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  // One value of each type, three of them in a form that clients may send but the backend does not
  // answer with: an integer as a JSON number, a time with an offset, and an array without its
  // values.
  Json in = {{"s", S("ñandú")},
             {"i", Json{{"integerValue", 42}}},
             {"d", D(2.5)},
             {"t", T("2026-12-31T06:00:00.123456+01:00")},
             {"b", B(false)},
             {"n", N()},
             {"m", M({{"k", A({S("x"), I(-7)})}})},
             {"e", Json{{"arrayValue", Json::object()}}}};
  ASSERT_EQ(Code(c.Set("users/" + uid, in)), "");
  // Starts from the input, so whatever is not overridden below must come back exactly as sent.
  // 06:00 at +01:00 becomes 05:00 in UTC with its microseconds kept, and the bare arrayValue
  // becomes an ordinary empty array.
  Json want = in;
  want["i"] = I(42);
  want["t"] = T("2026-12-31T05:00:00.123456Z");
  want["e"] = A({});
  EXPECT_EQ(c.Get("users/" + uid)["value"]["fields"], want);
}

TEST_F(Documents, DeletesAndMissingDocuments) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  Json missing = c.Get("users/" + uid);
  // A missing document is a successful reply with exists false and its id, not an error. Comparing
  // the whole value also proves that no fields entry is present.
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
  Json deep = S("leaf");
  // Wraps the text in 25 maps, one inside the other, which is past the nesting the backend
  // accepts.
  for (int i = 0; i < 25; ++i) deep = M({{"k", deep}});
  struct Case {
    const char* name;
    Json request;
    std::string code;
    std::string text = {};  // sent as it is instead of `request`, when given
  };
  // Carries the session's token, so a refusal of these requests is about their content and not
  // about a missing sign-in.
  auto req = [&](const std::string& method, Json args) {
    return Json{{"id", 9}, {"method", method}, {"args", std::move(args)}, {"token", c.token}};
  };
  // The codes tell the layers apart. host/bad-request means that the envelope was wrong: no id, an
  // unknown method, args or token of the wrong type. Once the envelope is accepted, bad arguments
  // get invalid-argument, or a storage code for the upload. 2026-02-30 has the right shape but is
  // no real day, and \xC3 must be followed by a continuation byte, which \x28 is not.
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
      // The page only ever sends UTF-8; the envelope parser refuses anything else.
      {"text that is not UTF-8", nullptr, "host/bad-request",
       R"({"id":9,"method":"store.set","args":{"path":")" + me + R"(","fields":{"a":{"stringValue":")" + "\xC3\x28" + R"("}}}})"},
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
    // A case with `text` goes through the overload that takes raw text, since a Json value holding
    // invalid UTF-8 could not be serialized by default.
    Json r = k.text.empty() ? c.conn->Call(k.request) : Json::parse(c.conn->Call(k.text));
    EXPECT_FALSE(r["ok"].get<bool>()) << k.name;
    EXPECT_EQ(Code(r), k.code) << k.name << ": " << r.dump().substr(0, 300);
    EXPECT_FALSE(Message(r).empty()) << k.name;
    // The oversized case sends 1,100,000 characters, so a message that quoted its input would be
    // far over this bound.
    EXPECT_LT(Message(r).size(), 400u) << k.name << ": the message does not echo the input";
  }
  EXPECT_EQ(DumpDatabase(DbFile()), before);
  // The refused listens must not have left a subscription that delivers a snapshot.
  EXPECT_TRUE(c.log.Take().empty());
}

// Valid requests with random parts replaced, removed or nested: every one
// gets exactly one well-formed reply, and the process survives.
TEST_F(Documents, MangledRequestsAlwaysGetAReply) {
  Client c(*backend_);
  const std::string uid = c.SignUp("ana@example.com");
  // These are the starting points, one for each method under test. They use the real uid and
  // token, so a request whose mangling does no harm can still be carried out.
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
  // The seed is fixed, so a failing run makes the same picks again and can be repeated.
  std::mt19937 rng(20261231);
  // `n` must not be zero because of the modulo; `mangle` checks for empty containers before it
  // picks from one.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto random_value = [&]() -> Json {
    switch (pick(9)) {
      case 0: return nullptr;
      case 1: return pick(2) == 0;
      case 2: return static_cast<int64_t>(rng()) - (1LL << 31);
      // The three outcomes are -0.0, -1e308 and, as the product overflows a double, minus
      // infinity, which JSON cannot express.
      case 3: return -1e308 * static_cast<double>(pick(3));
      case 4: return std::string(pick(3) ? "users/" : "", 1) + std::string(pick(40), "a/._\xC3"[pick(5)]);
      case 5: return Json::array({1, "x"});
      // Twenty digits, while the largest 64-bit integer has nineteen: well-formed as text but out
      // of range.
      case 6: return Json::object({{"integerValue", "99999999999999999999"}});
      case 7: return Json::object({{"mapValue", {{"fields", {{"", N()}}}}}});
      default: return Json::object();
    }
  };
  // Replaces, removes or wraps one randomly chosen node of `j`.
  std::function<void(Json&, int)> mangle = [&](Json& j, int depth) {
    // Goes down with a chance of five in six while there is something to go into, so changes land
    // at different levels. The depth bound ends the descent in values that earlier manglings have
    // nested.
    if ((j.is_object() || j.is_array()) && !j.empty() && depth < 8 && pick(6) != 0) {
      auto it = j.begin();
      std::advance(it, static_cast<long>(pick(j.size())));
      // Only object members are removed. The iterator is invalid after the erase, so the function
      // has to return before it is used again.
      if (pick(5) == 0 && j.is_object()) {
        j.erase(it.key());
        return;
      }
      mangle(*it, depth + 1);
      return;
    }
    // One node in four is kept but wrapped in a map value, which puts intact data where another
    // type is expected. The others are replaced outright.
    if (pick(4) == 0)
      j = Json::object({{"mapValue", {{"fields", {{"k", j}}}}}});
    else
      j = random_value();
  };
  int replies = 0, oks = 0;
  for (int i = 0; i < 3000; ++i) {
    // Works on a copy, so the manglings of one round do not pile up in the next.
    Json req = valid[pick(valid.size())];
    // About a quarter of the requests go without this token, so the paths for callers who are not
    // signed in are covered too.
    if (pick(4)) req["token"] = c.token;
    // Mostly inside the arguments, where the parsing is.
    for (size_t n = 1 + pick(2); n > 0; --n) mangle(pick(5) && req.is_object() ? req["args"] : req, 0);
    Json r = c.conn->Call(req);
    // The reply may hold bytes that are not UTF-8, on which a plain dump would throw; the replace
    // handler keeps the failure message printable.
    ASSERT_TRUE(r.is_object() && r.contains("ok") && r["ok"].is_boolean()) << r.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!r["ok"].get<bool>()) {
      ASSERT_TRUE(r["error"]["code"].is_string());
      ASSERT_TRUE(r["error"]["message"].is_string());
    }
    ++replies;
    oks += r["ok"].get<bool>();
    // Mangled listens may succeed and stay live, so their events are dropped in each round instead
    // of piling up.
    c.log.Take();
  }
  EXPECT_EQ(replies, 3000);
  // Guards the test itself: if nearly all requests were refused, the code behind the argument
  // checks would hardly be reached.
  EXPECT_GT(oks, 10) << "some mangled requests are still valid and were carried out";
  EXPECT_EQ(Code(c.Get("users/" + uid)), "") << "the backend still answers";
}

// ----------------------------------------------------------------- queries


using Queries = BackendTest;

TEST_F(Queries, ShortcutsOfOneUserNewestFirstTiesByIdDescending) {
  Client owner(*backend_), other(*backend_);
  const std::string uid = owner.SignUp("ana@example.com");
  const std::string them = other.SignUp("bea@example.com");
  for (const std::string kind : {"links", "folders", "archivos"}) {
    // Stored in an order that matches neither the dates nor the expected result. The three t
    // documents share one time, so only their ids can order them.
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
      // Replaces the date given to Shortcut with the one under test, which may be a text or null.
      f["edit_date"] = date;
      ASSERT_EQ(Code(owner.Set(kind + "/" + id, f)), "") << id;
    }
    // A document without the ordering field is left out of the result altogether, unlike z0, whose
    // field is present and null.
    Json undated = Shortcut(uid, "2026-01-01T00:00:00Z", "n0");
    undated.erase("edit_date");
    ASSERT_EQ(Code(owner.Set(kind + "/n0", undated)), "");
    // Dated later than all of the owner's timestamps, so it would stand out near the top if
    // another user's rows got in.
    ASSERT_EQ(Code(other.Set(kind + "/o1", Shortcut(them, "2027-01-01T00:00:00Z"))), "");

    Json snap = FirstResult(owner, {{"collection", kind},
                                    {"where", {{"field", "id_user"}, {"op", "=="}, {"value", S(uid)}}},
                                    {"orderBy", {{"field", "edit_date"}, {"direction", "desc"}}}});
    // Descending applies to the types, the values and the tie-break alike: the text s0, then
    // March, then t9, t5, t1 for 15 February, then c3 and a1, and null last. n0 and o1 are absent.
    EXPECT_EQ(Ids(snap), (std::vector<std::string>{"s0", "b2", "t9", "t5", "t1", "c3", "a1", "z0"})) << kind;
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
  // The dates rise with the number in the id, so newest first gives m4 down to m0.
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
  // This subscription starts while all rows are readable, so it is live when the bad row arrives.
  ASSERT_EQ(Code(c.Call("store.listenQuery", ShortcutQuery(1, "links", uid))), "");
  c.log.Take();
  // Written straight to the database file, so the backend gives no notice of it. The live query
  // meets the row only after the next write through the backend.
  PutRawText("links", "0broken", uid, "{not json");
  Json r = c.Call("store.listenQuery", ShortcutQuery(2, "links", uid));
  EXPECT_EQ(Code(r), "internal");
  EXPECT_TRUE(c.log.Take().empty());
  // Sets off the live query again, which now fails on the bad row. That failure belongs to the
  // subscription and must not undo or fail the write.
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
  // Broken in different ways: not JSON, cut off, empty, valid JSON of another type, and two
  // objects in a row. The last would pass a check that stops after the first value.
  const char* damaged[] = {"{not json", "{\"label\":{\"stringValue\":\"x\"}", "", "[1,2]", "\"text\"", "null",
                           "{\"a\":{}} {\"b\":{}}"};
  // Each round uses three ids: the live query, the refused query and the refused document listen.
  // After the first round's listens it stands at 3, so `sub - 2` is 1, the live one.
  int64_t sub = 0;
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    Json args = unordered;
    args["sub"] = ++sub;
    ASSERT_EQ(Code(c.Call("store.listenQuery", args)), "");
    ASSERT_EQ(c.log.Take().size(), 1u);
    PutRawText("links", "bad", uid, text);

    args["sub"] = ++sub;
    EXPECT_EQ(Code(c.Call("store.listenQuery", args)), "internal");
    EXPECT_EQ(Code(c.Call("store.listenDoc", {{"sub", ++sub}, {"path", "links/bad"}})), "internal");
    EXPECT_EQ(Code(c.Get("links/bad")), "internal");
    EXPECT_TRUE(c.log.Take().empty());

    // The damaged text serves as the label here, so each round writes different fields and the
    // live query has a change to react to.
    ASSERT_EQ(Code(c.Set("links/a", Shortcut(uid, "2026-01-02T00:00:00Z", text))), "");
    std::vector<Json> ev = c.log.Take();
    // Exactly one event also shows that the subscriptions which failed in earlier rounds are gone;
    // otherwise they would report here too.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0]["event"], "snapshotError");
    EXPECT_EQ(ev[0]["sub"], sub - 2) << "the live query ends";
    EXPECT_EQ(ev[0]["error"]["code"], "internal");
    // The next round begins with a listen that must succeed, which it could not with this row
    // still in place.
    DeleteRaw("links", "bad");
  }
}

TEST_F(Queries, PremiumTemplatesByTypeThenIdWithMixedTypes) {
  Client c(*backend_);
  c.SignUp("ana@example.com");
  // Removes the seed's premium templates, so the expected list holds only the rows stored below.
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
  // Without an orderBy the result follows the filtered field, then the id. The boolean comes
  // first, then 1 and 1.0 as equals with p1 before p2, then both 2s with "099" before "p3", then
  // 3.5 and the text.
  EXPECT_EQ(Ids(snap), (std::vector<std::string>{"bo", "p1", "p2", "099", "p3", "p4", "st"}));
  // The same filter with a double operand.
  Json again = FirstResult(c, {{"collection", "templates"},
                               {"where", {{"field", "type"}, {"op", "!="}, {"value", D(0.0)}}}});
  // 0 and 0.0 are the same operand, so the number's type must not change which rows match or their
  // order.
  EXPECT_EQ(Ids(again), Ids(snap));
}

TEST_F(Queries, ActiveTemplatesByIdComparedAsText) {
  Client c(*backend_);
  c.SignUp("ana@example.com");
  // A double zero equals the integer operand, so this one belongs in the result; the text "0" and
  // the template without a type do not.
  PutRaw("templates", "5", {{"type", D(0.0)}});
  PutRaw("templates", "text", {{"type", S("0")}});
  PutRaw("templates", "nt", {{"name_en", S("none")}});
  Json snap = FirstResult(c, {{"collection", "templates"},
                              {"where", {{"field", "type"}, {"op", "=="}, {"value", I(0)}}}});
  // Ids compare character by character, which puts "12" before "2" and "28" before "5". All but
  // "5" come from the seed.
  EXPECT_EQ(Ids(snap), (std::vector<std::string>{"0", "1", "12", "17", "18", "2", "28", "5"}));
}

TEST_F(Queries, ExplicitOrderAndNotEqualOnANestedField) {
  Client c(*backend_);
  c.SignUp("ana@example.com");
  PutRaw("templates", "a", {{"type", I(1)}, {"meta", M({{"rank", I(3)}})}});
  PutRaw("templates", "b", {{"type", I(1)}, {"meta", M({{"rank", I(1)}})}});
  PutRaw("templates", "c", {{"type", I(1)}, {"meta", M({{"rank", I(1)}})}});
  // The path meta.rank leads through a text here, which counts as a missing field just as in e, so
  // != does not match either of them.
  PutRaw("templates", "d", {{"type", I(1)}, {"meta", S("flat")}});  // no meta.rank
  PutRaw("templates", "e", {{"type", I(1)}});
  Json asc = FirstResult(c, {{"collection", "templates"},
                             {"where", {{"field", "meta.rank"}, {"op", "!="}, {"value", I(2)}}}});
  // No order is given, so the nested field of the filter orders the result: b and c tie at rank 1
  // and go by id, then a with 3.
  EXPECT_EQ(Ids(asc), (std::vector<std::string>{"b", "c", "a"}));
  Json desc = FirstResult(c, {{"collection", "templates"},
                              {"where", {{"field", "meta.rank"}, {"op", "!="}, {"value", I(2)}}},
                              {"orderBy", {{"field", "meta.rank"}, {"direction", "desc"}}}});
  // Turning the direction round also reverses the tie-break, so c comes before b.
  EXPECT_EQ(Ids(desc), (std::vector<std::string>{"a", "c", "b"}));
  // __name__ orders by document id. With no filter and no ordering field that could be missing, e
  // is included, and its letter sorts after a to d and after the digits of the seed's ids.
  Json by_id = FirstResult(c, {{"collection", "templates"}, {"orderBy", {{"field", "__name__"}, {"direction", "desc"}}}});
  EXPECT_EQ(Ids(by_id).front(), "e");
}

}  // namespace
}  // namespace orvanti::cloud
