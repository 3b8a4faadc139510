// The template seed.

#include "tests/cloud/backend_fixture.h"

namespace orvanti::cloud {
namespace {

// ------------------------------------------------------------------- seed

using Seed = BackendTest;

// Checks which templates and preview objects a backend stores from its seed when it starts,
// reading them back through a signed-in Client. Expected values come from the catalogue or from
// the generated documents text. The fixture's backend has been seeded already, so tests that need
// an unseeded start open their own on a fresh directory. Reopening a directory shows whether an
// earlier start counts as having seeded it.
TEST_F(Seed, ActiveAndPremiumTemplatesFromTheCatalogueWithPreviewObjects) {
  Json cat = Json::parse(ReadFile(fs::path(ORVANTI_SOURCE_DIR) / "art/catalogue.json"));
  Client c(*backend_);
  c.SignUp("ana@example.com");
  Json active = FirstResult(c, {{"collection", "templates"},
                                {"where", {{"field", "type"}, {"op", "=="}, {"value", I(0)}}}});
  // Ids are strings and sort as text, which puts 12, 17 and 18 before 2.
  EXPECT_EQ(Ids(active), (std::vector<std::string>{"0", "1", "12", "17", "18", "2", "28"}));
  for (const Json& t : cat["active"]) {
    Json doc = c.Get("templates/" + t["id"].get<std::string>())["value"]["fields"];
    EXPECT_EQ(doc["name_es"], S(t["name_es"])) << t["id"];
    EXPECT_EQ(doc["name_en"], S(t["name_en"]));
    EXPECT_EQ(doc["type"], I(0));
    const Json& slots = doc["folders"]["arrayValue"]["values"];
    ASSERT_EQ(slots.size(), 12u) << t["id"];
    // Compares slot by slot at the same index, so the catalogue's order of the folders must be
    // kept too.
    for (size_t i = 0; i < 12; ++i) {
      const Json& f = slots[i]["mapValue"]["fields"];
      // The catalogue holds the id as a number, while the typed value carries it as decimal text,
      // which I() produces.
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
      const std::string path = t[std::string("img_") + lang];
      EXPECT_EQ(doc[std::string("img_") + lang], S(path));
      Json obj = c.Call("storage.download", {{"path", path}});
      ASSERT_EQ(Code(obj), "") << path;
      // The expected bytes are made from the preview name in the catalogue, so a picture stored
      // under another template's path would not match.
      EXPECT_EQ(obj["value"]["base64"], EncodeBase64(FakePreview(t[std::string("preview_") + lang].get<std::string>())));
      EXPECT_EQ(obj["value"]["contentType"], "image/jpeg");
    }
  }
}

TEST_F(Seed, HappensOnceAndIsRetriedWhenTheCatalogueWasMissing) {
  // Takes out one seeded template. A start that seeded again, or filled in what is missing, would
  // bring it back.
  DeleteRaw("templates", "0");
  Close();
  Open();
  Client c(*backend_);
  c.SignUp("ana@example.com");
  EXPECT_FALSE(c.Get("templates/0")["value"]["exists"].get<bool>()) << "a second start seeds nothing";
  // The connection was made on this backend, so it is dropped before the backend is closed.
  c.conn.reset();
  Close();

  TempDir other;
  // No seed is set in these options. Opening must still succeed, only without templates.
  Options o = TestOptions(other.path());
  auto empty = OpenOrDie(o);
  ASSERT_TRUE(empty);
  Client d(*empty);
  d.SignUp("ana@example.com");
  EXPECT_FALSE(d.Get("templates/1")["value"]["exists"].get<bool>());
  d.conn.reset();
  empty.reset();
  // Same directory, now with a seed. The earlier start had nothing to store and must not count as
  // having seeded.
  o.seed = CatalogueSeed();
  auto seeded = OpenOrDie(o);
  ASSERT_TRUE(seeded);
  Client e(*seeded);
  e.SignUp("ana@example.com");
  EXPECT_TRUE(e.Get("templates/1")["value"]["exists"].get<bool>());
}

// A documents text that is not the generated form seeds nothing, and the next
// start with a good one seeds; a missing preview leaves out only its object.
TEST_F(Seed, MalformedDocumentsSeedNothingAndAMissingPreviewOnlyItsObject) {
  const Json good = Json::parse(ReadFile(GeneratedSeedDocuments()));
  // Changes a fresh copy of the good text each time, so every case differs from it in one point
  // only.
  auto with = [&](const std::function<void(Json&)>& change) {
    Json j = good;
    change(j);
    return j.dump();
  };
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"not JSON", "{\"documents\": ["},
      {"no objects", with([](Json& j) { j.erase("objects"); })},
      {"documents not an array", with([](Json& j) { j["documents"] = Json::object(); })},
      {"an id with a slash", with([](Json& j) { j["documents"][1]["id"] = "a/b"; })},
      {"a number as id", with([](Json& j) { j["documents"][1]["id"] = 7; })},
      {"fields not in the value form",
       with([](Json& j) { j["documents"][1]["fields"]["type"] = 0; })},
      {"an object without file", with([](Json& j) { j["objects"][0].erase("file"); })},
      {"an empty object path", with([](Json& j) { j["objects"][0]["path"] = ""; })},
      {"an object path with an empty segment",
       with([](Json& j) { j["objects"][0]["path"] = "templates//x.jpg"; })},
  };
  // Whether a start on `o` finds the first template, asked by a new account.
  const std::string first = "templates/" + good["documents"][0]["id"].get<std::string>();
  // The client is declared after the backend and so destroyed before it, and both are gone on
  // return, leaving the directory free for the next open. A failed open is reported by OpenOrDie,
  // so the false returned for it cannot pass as an unseeded start.
  auto holds_first = [&](const Options& o, const std::string& email) {
    auto b = OpenOrDie(o);
    if (!b) return false;
    Client cl(*b);
    cl.SignUp(email);
    return cl.Get(first)["value"]["exists"].get<bool>();
  };
  // The faults sit in the second document or in the objects, never in the first document itself.
  // Its absence therefore shows that the whole seed was turned down and not just the faulty entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Options o = TestOptions(dir.path());
    o.seed.documents = [&] { return std::optional<std::string>(c.text); };
    // Previews are available in every case, so only the documents text can be what stops the seed.
    o.seed.preview = [](std::string_view f) { return std::optional<std::string>(FakePreview(f)); };
    EXPECT_FALSE(holds_first(o, "ana@example.com"));
    o.seed = CatalogueSeed();
    // Asks for a template again in the same directory, with a good seed. The refused text must not
    // have marked the directory as seeded.
    EXPECT_TRUE(holds_first(o, "bo@example.com")) << "the next start seeds";
  }

  TempDir dir;
  Options o = TestOptions(dir.path());
  o.seed = CatalogueSeed();
  const std::string lost = good["objects"][0]["file"], lost_path = good["objects"][0]["path"];
  const std::string kept_path = good["objects"][1]["path"];
  // Fails for one file name and serves the others, so the second object shows that seeding went on
  // past the missing one.
  o.seed.preview = [lost](std::string_view f) {
    return f == lost ? std::nullopt : std::optional<std::string>(FakePreview(f));
  };
  auto b = OpenOrDie(o);
  ASSERT_TRUE(b);
  Client cl(*b);
  cl.SignUp("ana@example.com");
  EXPECT_EQ(Code(cl.Call("storage.download", {{"path", lost_path}})), "storage/object-not-found");
  EXPECT_EQ(Code(cl.Call("storage.download", {{"path", kept_path}})), "");
}

}  // namespace
}  // namespace orvanti::cloud
