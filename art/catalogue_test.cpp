/*
 * Checks the parser from both sides: the shipped catalogue must load and match the expected
 * picture names and storage paths, and copies of it with one thing broken must be refused.
 * CatalogueText supplies the text to both tests, so the refusals start from the same data that the
 * first test accepts. The broken cases reach into the file by position, so an edit to the shipped
 * catalogue can change which rule a case breaks.
 */
#include "catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "image.h"

namespace orvanti::art {
namespace {

using nlohmann::json;

// EXPECT rather than ASSERT, because a fatal assertion can only stand in a function returning
// void. After a failed read the callers go on with whatever b holds.
std::string CatalogueText() {
  Bytes b;
  EXPECT_TRUE(ReadFile(ORVANTI_ART_CATALOGUE, &b));
  return std::string(b.begin(), b.end());
}

// The picture names the interface's file store holds for each template.
std::vector<std::string> ExpectedSlotPictures(const std::string& id) {
  // Templates 2 and 12 number their pictures from 1, giving "1.png" to "12.png"; the others run
  // from "0.png" to "11.png".
  int first = (id == "2" || id == "12") ? 1 : 0;
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back(std::to_string(first + i) + ".png");
  return names;
}

TEST(CatalogueTest, ShippedCatalogueIsComplete) {
  Catalogue c;
  std::string error;
  ASSERT_TRUE(ParseCatalogue(CatalogueText(), &c, &error)) << error;

  ASSERT_EQ(c.categories.size(), 12u);
  // Holds pointers into c.categories, which must stay unchanged while they are in use. A repeated
  // id would overwrite an entry, so the size check below also proves the ids distinct.
  std::map<int, const Slot*> category;
  for (const Slot& s : c.categories) category[s.id] = &s;
  ASSERT_EQ(category.size(), 12u);

  std::set<std::string> ids;
  for (const ActiveTemplate& t : c.active) {
    SCOPED_TRACE("template " + t.id);
    ids.insert(t.id);
    EXPECT_FALSE(t.name_es.empty());
    EXPECT_FALSE(t.name_en.empty());
    ASSERT_EQ(t.folders.size(), 12u);
    std::set<int> slot_ids;
    std::vector<std::string> imgs;
    for (const Slot& s : t.folders) {
      slot_ids.insert(s.id);
      imgs.push_back(s.img);
      EXPECT_FALSE(s.label_es.empty());
      EXPECT_FALSE(s.label_en.empty());
      // A slot id means the same category in every template.
      ASSERT_TRUE(category.count(s.id));
      EXPECT_EQ(s.label_es, category[s.id]->label_es);
      EXPECT_EQ(s.label_en, category[s.id]->label_en);
    }
    // Ids are compared as a set but pictures as a list: the ids may come in any order, while the
    // pictures must follow the order of the slots.
    EXPECT_EQ(slot_ids, std::set<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(imgs, ExpectedSlotPictures(t.id));
  }
  EXPECT_EQ(ids, std::set<std::string>({"0", "1", "2", "12", "17", "18", "28"}));
  // Every template a theme of its own.
  std::set<std::string> themes;
  for (const ActiveTemplate& t : c.active) themes.insert(t.theme);
  EXPECT_EQ(themes.size(), 7u);

  ASSERT_FALSE(c.premium.empty());
  for (const PremiumTemplate& p : c.premium) {
    SCOPED_TRACE("premium " + p.id);
    EXPECT_FALSE(ids.count(p.id));
    ids.insert(p.id);
    EXPECT_NE(p.type, 0);
    EXPECT_EQ(p.img_es, "templates/" + p.id + "/preview_es.jpg");
    EXPECT_EQ(p.img_en, "templates/" + p.id + "/preview_en.jpg");
    EXPECT_EQ(p.preview_es, p.id + "_es.jpg");
    EXPECT_EQ(p.preview_en, p.id + "_en.jpg");
  }
}

// Each case breaks one rule of the shipped catalogue; the parser must refuse
// it and say why.
TEST(CatalogueTest, RefusesBrokenCatalogues) {
  const json good = json::parse(CatalogueText());
  struct Case {
    const char* name;
    std::function<void(json&)> mutate;
  };
  // Some cases lean on the shipped data: "two slots, one picture" needs another slot of the first
  // template to use "0.png" already, and "template 28 missing" removes whichever template stands
  // last.
  const Case cases[] = {
      {"not an object", [](json& j) { j = json::array(); }},
      {"eleven categories", [](json& j) { j["categories"].erase(j["categories"].begin()); }},
      {"slot id repeated", [](json& j) { j["active"][0]["folders"][3]["id"] = 2; }},
      {"slot id out of range", [](json& j) { j["active"][1]["folders"][11]["id"] = 12; }},
      {"slot id as text", [](json& j) { j["active"][1]["folders"][0]["id"] = "0"; }},
      {"slot id fractional", [](json& j) { j["active"][0]["folders"][0]["id"] = 1.5; }},
      {"eleven slots",
       [](json& j) { j["active"][2]["folders"].erase(j["active"][2]["folders"].begin()); }},
      {"English label missing", [](json& j) { j["active"][3]["folders"][5].erase("label_en"); }},
      {"Spanish label empty", [](json& j) { j["active"][4]["folders"][5]["label_es"] = ""; }},
      {"picture name with a folder",
       [](json& j) { j["active"][0]["folders"][0]["img"] = "../0.png"; }},
      {"two slots, one picture", [](json& j) { j["active"][0]["folders"][1]["img"] = "0.png"; }},
      {"template 28 missing", [](json& j) { j["active"].erase(j["active"].end() - 1); }},
      {"template listed twice", [](json& j) { j["active"][1]["id"] = "0"; }},
      {"template name missing", [](json& j) { j["active"][0].erase("name_en"); }},
      {"premium of type 0", [](json& j) { j["premium"][0]["type"] = 0; }},
      {"premium with an active id", [](json& j) { j["premium"][0]["id"] = "12"; }},
      {"premium id not a number", [](json& j) { j["premium"][0]["id"] = "../x"; }},
      {"premium id twice", [](json& j) { j["premium"][1]["id"] = j["premium"][0]["id"]; }},
      {"premium previews share a file",
       [](json& j) { j["premium"][0]["preview_en"] = j["premium"][0]["preview_es"]; }},
      {"premium preview in a folder", [](json& j) { j["premium"][0]["preview_es"] = "a/b.jpg"; }},
      {"premium unknown scene", [](json& j) { j["premium"][0]["scene"] = "jungle"; }},
      {"premium hue as text", [](json& j) { j["premium"][0]["hue"] = "30"; }},
      {"premium day 31", [](json& j) { j["premium"][0]["day"] = 31; }},
  };
  for (const Case& k : cases) {
    // A fresh copy for each case, so the breakages do not add up. It is turned back into text
    // because that is what ParseCatalogue takes.
    json j = good;
    k.mutate(j);
    Catalogue c;
    std::string error;
    EXPECT_FALSE(ParseCatalogue(j.dump(), &c, &error)) << k.name;
    EXPECT_FALSE(error.empty()) << k.name;
  }
  Catalogue c;
  std::string error;
  // Text cut off in the middle must be refused without an exception, and a path that cannot be
  // opened must fail before any parsing.
  EXPECT_FALSE(ParseCatalogue("{\"categories\": [", &c, &error));
  EXPECT_FALSE(LoadCatalogue("/nonexistent/catalogue.json", &c, &error));
}

}  // namespace
}  // namespace orvanti::art
