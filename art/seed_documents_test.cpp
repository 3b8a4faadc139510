// The template seed made of the shipped catalogue: what each document holds,
// in the REST value form, and which preview objects go with them.
#include "seed_documents.h"

#include <gtest/gtest.h>

#include <set>

#include "image.h"

namespace orvanti::art {
namespace {

using nlohmann::json;

// EXPECT is used because ASSERT cannot return from a function with a result. A failed load is
// therefore reported with its error text, and the calling test still runs on.
Catalogue Shipped() {
  Catalogue c;
  std::string error;
  EXPECT_TRUE(LoadCatalogue(ORVANTI_ART_CATALOGUE, &c, &error)) << error;
  return c;
}

json S(const std::string& s) { return {{"stringValue", s}}; }
// Takes the decimal text itself, so a seed holding the JSON number 0 instead of the string "0"
// compares unequal.
json I(const std::string& decimal) { return {{"integerValue", decimal}}; }

// Spells out the expected slot independently of the builder under test, so a change of shape there
// shows up as a difference.
json SlotValue(const std::string& id, const std::string& img, const std::string& es, const std::string& en) {
  return {{"mapValue", {{"fields", {{"id", I(id)}, {"img", S(img)}, {"label_es", S(es)}, {"label_en", S(en)}}}}}};
}

TEST(SeedDocumentsTest, ActiveTemplatesFirstThenPremiumInCatalogueOrder) {
  const Catalogue c = Shipped();
  const json seed = TemplateSeed(c);
  ASSERT_EQ(seed.size(), 2u);
  std::vector<std::string> want, have;
  for (const ActiveTemplate& t : c.active) want.push_back(t.id);
  for (const PremiumTemplate& p : c.premium) want.push_back(p.id);
  for (const json& d : seed["documents"]) {
    have.push_back(d["id"]);
    // Only "id" and "fields" may be present; an extra key fails here.
    EXPECT_EQ(d.size(), 2u) << d["id"];
  }
  EXPECT_EQ(have, want);
  // Compared as a set, so the order among the first seven is left to the check above. A repeated
  // id would shrink the set and fail.
  EXPECT_EQ(std::set<std::string>(have.begin(), have.begin() + 7),
            (std::set<std::string>{"0", "1", "2", "12", "17", "18", "28"}));
}

TEST(SeedDocumentsTest, ActiveTemplatesHaveTypeZeroNoPreviewsAndTheirOwnSlots) {
  const Catalogue c = Shipped();
  // Copies the array out of the temporary seed, which is gone after this statement.
  const json docs = TemplateSeed(c)["documents"];
  for (size_t i = 0; i < c.active.size(); ++i) {
    const ActiveTemplate& t = c.active[i];
    json slots = json::array();
    for (const Slot& s : t.folders) slots.push_back(SlotValue(std::to_string(s.id), s.img, s.label_es, s.label_en));
    const json want = {{"name_es", S(t.name_es)}, {"name_en", S(t.name_en)}, {"img_es", S("")},
                       {"img_en", S("")},         {"type", I("0")},          {"folders", {{"arrayValue", {{"values", slots}}}}}};
    // Active documents come first, so index i is the same template in both lists.
    EXPECT_EQ(docs[i]["fields"], want) << "template " << t.id;
    // The comparison above takes its slots from the same catalogue and would accept eleven on both
    // sides; this pins the number.
    EXPECT_EQ(slots.size(), 12u);
  }
}

TEST(SeedDocumentsTest, PremiumTemplatesHaveTheirTypePreviewPathsAndTheCategoriesAsSlots) {
  const Catalogue c = Shipped();
  // With no premium templates the loop below would check nothing.
  ASSERT_FALSE(c.premium.empty());
  const json seed = TemplateSeed(c);
  json slots = json::array();
  for (const Slot& k : c.categories)
    slots.push_back(SlotValue(std::to_string(k.id), std::to_string(k.id) + ".png", k.label_es, k.label_en));
  ASSERT_EQ(slots.size(), 12u);
  json objects = json::array();
  for (size_t i = 0; i < c.premium.size(); ++i) {
    const PremiumTemplate& p = c.premium[i];
    // Type 0 is what active templates carry, so a premium one must differ.
    ASSERT_NE(p.type, 0);
    const json want = {{"name_es", S(p.name_es)},
                       {"name_en", S(p.name_en)},
                       {"img_es", S(p.img_es)},
                       {"img_en", S(p.img_en)},
                       {"type", I(std::to_string(p.type))},
                       {"folders", {{"arrayValue", {{"values", slots}}}}}};
    // Premium documents follow the active ones: with seven active, the first premium is at index
    // 7.
    EXPECT_EQ(seed["documents"][c.active.size() + i]["fields"], want) << "template " << p.id;
    objects.push_back({{"path", p.img_es}, {"file", p.preview_es}});
    objects.push_back({{"path", p.img_en}, {"file", p.preview_en}});
  }
  EXPECT_EQ(seed["objects"], objects);
  EXPECT_EQ(seed["objects"].size(), c.premium.size() * 2);
}

}  // namespace
}  // namespace orvanti::art
