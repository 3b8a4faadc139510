// The template seed against the UI file store the app is built with: every
// seeded active template has its slot pictures in the store under the names
// its `img` fields give and a background for every day of the month, the
// store holds pictures for no other template, and the premium previews are
// stored as objects with the store's bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "cloud/backend.h"
#include "tests/cloud/test_support.h"
#include "cloud/value.h"

namespace orvanti::cloud {
namespace {

using namespace orvanti::cloud::testing;

// $ORVANTI_STORE_TOOL when set, else the store tool of this build tree, else
// that of the release tree; empty if none.
fs::path FindStoreTool() {
  if (const char* t = getenv("ORVANTI_STORE_TOOL"); t && *t) return t;
  for (const fs::path& p : {fs::path(ORVANTI_BIN_DIR) / "orvanti-store",
                            fs::path(ORVANTI_SOURCE_DIR) / "build/release/bin/orvanti-store"})
    if (access(p.c_str(), X_OK) == 0) return p;
  return {};
}

// Standard output of a command, or nullopt when it fails.
std::optional<std::string> Output(const std::string& cmd) {
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) return std::nullopt;
  return out;
}

TEST(SeedCheck, SeededTemplatesMatchThePicturesTheStoreHolds) {
  const fs::path tool = FindStoreTool();
  if (tool.empty()) GTEST_SKIP() << "orvanti-store is not built (build the release preset); seed check skipped";
  std::optional<std::string> listing = Output(tool.string() + " list");
  ASSERT_TRUE(listing) << tool << " list failed";
  std::set<std::string> keys;
  std::istringstream lines(*listing);
  for (std::string k; std::getline(lines, k);) keys.insert(k);
  if (!keys.count("/seed/template-documents.json"))
    GTEST_SKIP() << "the UI store at " << tool << " holds no /seed/template-documents.json yet (artwork not generated); "
                 << "seed check skipped";

  // Template ids whose slot pictures the store holds.
  std::set<std::string> store_ids;
  const std::string prefix = "/templates/";
  for (const std::string& k : keys) {
    size_t slash = k.find('/', prefix.size());
    if (k.compare(0, prefix.size(), prefix) == 0 && slash != std::string::npos &&
        k.compare(slash, 16, "/images/folders/") == 0)
      store_ids.insert(k.substr(prefix.size(), slash - prefix.size()));
  }

  TempDir dir;
  Options o = TestOptions(dir.path());
  o.seed.documents = [&] { return Output(tool.string() + " cat /seed/template-documents.json"); };
  o.seed.preview = [&](std::string_view f) { return Output(tool.string() + " cat /seed/previews/" + std::string(f)); };
  auto b = OpenOrDie(o);
  ASSERT_TRUE(b);
  Client c(*b);
  c.SignUp("ana@example.com");

  ASSERT_EQ(Code(c.Call("store.listenQuery", {{"sub", 1}, {"collection", "templates"},
                                              {"where", {{"field", "type"}, {"op", "=="}, {"value", I(0)}}}})),
            "");
  ASSERT_EQ(Code(c.Call("store.listenQuery", {{"sub", 2}, {"collection", "templates"},
                                              {"where", {{"field", "type"}, {"op", "!="}, {"value", I(0)}}}})),
            "");
  std::vector<Json> ev = c.log.Take();
  ASSERT_EQ(ev.size(), 2u);

  std::set<std::string> seeded_ids;
  for (const Json& d : ev[0]["docs"]) {
    const std::string id = d["id"];
    seeded_ids.insert(id);
    const Json& slots = d["fields"]["folders"]["arrayValue"]["values"];
    EXPECT_EQ(slots.size(), 12u) << "template " << id;
    std::set<int64_t> slot_ids;
    for (const Json& s : slots) {
      const Json& f = s["mapValue"]["fields"];
      const std::string img = f["img"]["stringValue"];
      slot_ids.insert(std::stoll(f["id"]["integerValue"].get<std::string>()));
      EXPECT_TRUE(keys.count(prefix + id + "/images/folders/" + img))
          << "template " << id << " names slot picture " << img << ", which the store does not hold";
    }
    EXPECT_EQ(slot_ids.size(), 12u) << "template " << id << " repeats a slot id";
    // The board shows the background of the day of the month: 1 to 31.
    for (int day = 1; day <= 31; ++day)
      EXPECT_TRUE(keys.count(prefix + id + "/images/backgrounds/" + std::to_string(day) + ".jpg"))
          << "template " << id << " has no background for day " << day;
  }
  EXPECT_EQ(seeded_ids, store_ids) << "active templates and the store's picture folders differ";
  EXPECT_EQ(seeded_ids, (std::set<std::string>{"0", "1", "2", "12", "17", "18", "28"}));

  ASSERT_FALSE(ev[1]["docs"].empty()) << "no premium templates seeded";
  Json seed = Json::parse(*Output(tool.string() + " cat /seed/template-documents.json"));
  // Both previews of every premium template are among the objects.
  std::set<std::string> object_paths;
  for (const Json& o : seed["objects"]) object_paths.insert(o["path"].get<std::string>());
  for (const Json& d : ev[1]["docs"])
    for (const char* lang : {"img_es", "img_en"})
      EXPECT_TRUE(object_paths.count(d["fields"][lang]["stringValue"].get<std::string>()))
          << "template " << d["id"] << " has no " << lang << " preview among the seed objects";
  for (const Json& o : seed["objects"]) {
    const std::string path = o["path"], file = o["file"];
    Json obj = c.Call("storage.download", {{"path", path}});
    ASSERT_EQ(Code(obj), "") << path;
    std::optional<std::string> bytes = Output(tool.string() + " cat /seed/previews/" + file);
    ASSERT_TRUE(bytes) << file;
    EXPECT_EQ(obj["value"]["base64"], EncodeBase64(*bytes)) << path;
  }
}

}  // namespace
}  // namespace orvanti::cloud
