/*
 * Builds the seed bottom-up: scalars are wrapped in typed values, slots become maps of those, and
 * one builder gives active and premium templates the same document shape. The nested braces
 * matter, because nlohmann/json reads a list of pairs that each start with a string as an object.
 * The entry point appends the active templates before the premium ones and gathers the preview
 * objects during the premium pass.
 */
#include "seed_documents.h"

#include <string>

namespace orvanti::art {
namespace {

using nlohmann::json;

json Text(const std::string& s) { return {{"stringValue", s}}; }
json Integer(int i) { return {{"integerValue", std::to_string(i)}}; }

json SlotValue(const Slot& s, const std::string& img) {
  return {{"mapValue",
           {{"fields", {{"id", Integer(s.id)}, {"img", Text(img)}, {"label_es", Text(s.label_es)},
                        {"label_en", Text(s.label_en)}}}}}};
}

json Document(const std::string& id, const std::string& name_es, const std::string& name_en,
              const std::string& img_es, const std::string& img_en, int type, json slots) {
  return {{"id", id},
          {"fields",
           {{"name_es", Text(name_es)},
            {"name_en", Text(name_en)},
            {"img_es", Text(img_es)},
            {"img_en", Text(img_en)},
            {"type", Integer(type)},
            {"folders", {{"arrayValue", {{"values", std::move(slots)}}}}}}}};
}

}  // namespace

json TemplateSeed(const Catalogue& catalogue) {
  json documents = json::array();
  for (const ActiveTemplate& t : catalogue.active) {
    json slots = json::array();
    for (const Slot& s : t.folders) slots.push_back(SlotValue(s, s.img));
    documents.push_back(Document(t.id, t.name_es, t.name_en, "", "", 0, std::move(slots)));
  }
  json category_slots = json::array();
  // The picture name is derived from the id and the category's own img is not read: id 3 gives
  // "3.png".
  for (const Slot& c : catalogue.categories) category_slots.push_back(SlotValue(c, std::to_string(c.id) + ".png"));
  json objects = json::array();
  for (const PremiumTemplate& p : catalogue.premium) {
    // category_slots is copied here, not moved, because the next premium document needs the same
    // list.
    documents.push_back(Document(p.id, p.name_es, p.name_en, p.img_es, p.img_en, p.type, category_slots));
    objects.push_back({{"path", p.img_es}, {"file", p.preview_es}});
    objects.push_back({{"path", p.img_en}, {"file", p.preview_en}});
  }
  return {{"documents", std::move(documents)}, {"objects", std::move(objects)}};
}

}  // namespace orvanti::art
