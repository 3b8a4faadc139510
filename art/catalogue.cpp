/*
 * Turns the JSON text of the template catalogue into a Catalogue, or refuses it at the first
 * broken rule with one line naming the place. LoadCatalogue reads the file and hands its text to
 * ParseCatalogue, which takes the categories, the active templates and then the premium ones. That
 * order matters: premium ids are checked against the active ids gathered before them. GetString,
 * GetInt and ParseSlots check the fields and put a position such as "active[2].folders[5]" into
 * the message. The result is built in a local Catalogue, so the caller's object changes only on
 * success.
 */
#include "catalogue.h"

#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace orvanti::art {
namespace {

using nlohmann::json;

// A missing key, a value of another type and an empty string are all refused alike, so a string
// read through here is known to be non-empty. On failure *out keeps its old value.
bool GetString(const json& j, const char* key, std::string* out, std::string* error,
               const std::string& where) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) {
    *error = where + ": missing or empty string \"" + key + "\"";
    return false;
  }
  *out = it->get<std::string>();
  return true;
}

// Takes only numbers that JSON holds as integers: 1.5 and the text "0" are refused, and so is 1.0,
// which the library stores as a float.
bool GetInt(const json& j, const char* key, int* out, std::string* error,
            const std::string& where) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) {
    *error = where + ": missing integer \"" + key + "\"";
    return false;
  }
  *out = it->get<int>();
  return true;
}

// Twelve entries with ids 0..11, each once; `need_img` for template slots.
bool ParseSlots(const json& arr, bool need_img, std::vector<Slot>* out, std::string* error,
                const std::string& where) {
  if (!arr.is_array() || arr.size() != 12) {
    *error = where + ": expected 12 entries";
    return false;
  }
  // Twelve entries with ids within 0..11 and none repeated can only be the full set, so a missing
  // id needs no check of its own.
  std::set<int> seen;
  for (size_t i = 0; i < arr.size(); ++i) {
    const json& e = arr[i];
    std::string w = where + "[" + std::to_string(i) + "]";
    if (!e.is_object()) {
      *error = w + ": not an object";
      return false;
    }
    Slot s;
    if (!GetInt(e, "id", &s.id, error, w)) return false;
    if (s.id < 0 || s.id > 11 || !seen.insert(s.id).second) {
      *error = w + ": slot id out of range or repeated";
      return false;
    }
    if (need_img && !GetString(e, "img", &s.img, error, w)) return false;
    if (need_img &&
        (s.img.find('/') != std::string::npos || s.img.find("..") != std::string::npos)) {
      *error = w + ": picture name must be a plain file name";
      return false;
    }
    if (!GetString(e, "label_es", &s.label_es, error, w)) return false;
    if (!GetString(e, "label_en", &s.label_en, error, w)) return false;
    out->push_back(std::move(s));
  }
  return true;
}

bool PlainFileName(const std::string& s) {
  return !s.empty() && s.find('/') == std::string::npos && s.find("..") == std::string::npos;
}

}  // namespace

// The position of a name carries meaning: SceneTheme in art/generate.cpp casts the index straight
// to Theme, so "forest" becomes value 3. Reordering or inserting names here must go together with
// that enum.
const std::vector<std::string>& SceneNames() {
  static const std::vector<std::string> names = {"space", "ocean",  "mountains", "forest",
                                                 "dunes", "aurora", "city"};
  return names;
}

// ParseCatalogue spells these ids out again in its error text, so the two have to change together.
const std::vector<std::string>& ActiveTemplateIds() {
  static const std::vector<std::string> ids = {"0", "1", "2", "12", "17", "18", "28"};
  return ids;
}

bool ParseCatalogue(const std::string& json_text, Catalogue* out, std::string* error) {
  json root = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) {
    *error = "catalogue: not a JSON object";
    return false;
  }
  Catalogue c;
  if (!ParseSlots(root.value("categories", json()), false, &c.categories, error, "categories"))
    return false;

  // value() returns a copy, or null when the key is absent, and the const reference keeps that
  // temporary alive. Null fails the array test, so an absent list is refused like one of the wrong
  // type.
  const json& active = root.value("active", json());
  if (!active.is_array()) {
    *error = "active: not an array";
    return false;
  }
  std::set<std::string> active_ids;
  for (size_t i = 0; i < active.size(); ++i) {
    const json& e = active[i];
    std::string w = "active[" + std::to_string(i) + "]";
    if (!e.is_object()) {
      *error = w + ": not an object";
      return false;
    }
    ActiveTemplate t;
    if (!GetString(e, "id", &t.id, error, w) || !GetString(e, "name_es", &t.name_es, error, w) ||
        !GetString(e, "name_en", &t.name_en, error, w) ||
        !GetString(e, "theme", &t.theme, error, w))
      return false;
    if (!active_ids.insert(t.id).second) {
      *error = w + ": repeated template id " + t.id;
      return false;
    }
    if (!ParseSlots(e.value("folders", json()), true, &t.folders, error, w + ".folders"))
      return false;
    // Started afresh for each template: "0.png" may occur in several templates, but only once
    // within one.
    std::set<std::string> imgs;
    for (const Slot& s : t.folders) {
      if (!imgs.insert(s.img).second) {
        *error = w + ": two slots share the picture " + s.img;
        return false;
      }
    }
    c.active.push_back(std::move(t));
  }
  // Sets compare without regard to file order, so the templates may be listed in any order, but
  // one too few or too many is refused.
  if (active_ids != std::set<std::string>(ActiveTemplateIds().begin(), ActiveTemplateIds().end())) {
    *error = "active: must list exactly the templates 0, 1, 2, 12, 17, 18 and 28";
    return false;
  }

  const json& premium = root.value("premium", json());
  if (!premium.is_array()) {
    *error = "premium: not an array";
    return false;
  }
  std::set<std::string> premium_ids;
  for (size_t i = 0; i < premium.size(); ++i) {
    const json& e = premium[i];
    std::string w = "premium[" + std::to_string(i) + "]";
    if (!e.is_object()) {
      *error = w + ": not an object";
      return false;
    }
    PremiumTemplate p;
    if (!GetString(e, "id", &p.id, error, w) || !GetInt(e, "type", &p.type, error, w) ||
        !GetString(e, "name_es", &p.name_es, error, w) ||
        !GetString(e, "name_en", &p.name_en, error, w) ||
        !GetString(e, "theme", &p.theme, error, w) ||
        !GetString(e, "img_es", &p.img_es, error, w) ||
        !GetString(e, "img_en", &p.img_en, error, w) ||
        !GetString(e, "preview_es", &p.preview_es, error, w) ||
        !GetString(e, "preview_en", &p.preview_en, error, w))
      return false;
    // Scene, hue and day are optional: an absent key keeps the default from PremiumTemplate, while
    // a key with a bad value is refused rather than replaced by the default.
    if (e.contains("scene")) {
      if (!GetString(e, "scene", &p.scene, error, w)) return false;
      bool known = false;
      for (const std::string& n : SceneNames()) known = known || n == p.scene;
      if (!known) {
        *error = w + ": unknown scene \"" + p.scene + "\"";
        return false;
      }
    }
    if (e.contains("hue")) {
      if (!e["hue"].is_number()) {
        *error = w + ": \"hue\" must be a number";
        return false;
      }
      p.hue = e["hue"].get<double>();
    }
    if (e.contains("day")) {
      if (!GetInt(e, "day", &p.day, error, w)) return false;
      if (p.day < 1 || p.day > 30) {
        *error = w + ": \"day\" must be 1 to 30";
        return false;
      }
    }
    if (p.type == 0) {
      *error = w + ": a premium template needs a non-zero type";
      return false;
    }
    // GetString has ruled out an empty id, so what passes is one or more decimal digits; "-5" is
    // refused for its sign.
    if (p.id.find_first_not_of("0123456789") != std::string::npos) {
      *error = w + ": template id " + p.id + " is not a number";
      return false;
    }
    if (active_ids.count(p.id) || !premium_ids.insert(p.id).second) {
      *error = w + ": template id " + p.id + " is already used";
      return false;
    }
    if (!PlainFileName(p.preview_es) || !PlainFileName(p.preview_en) ||
        p.preview_es == p.preview_en) {
      *error = w + ": preview names must be two distinct plain file names";
      return false;
    }
    c.premium.push_back(std::move(p));
  }
  *out = std::move(c);
  return true;
}

bool LoadCatalogue(const std::string& path, Catalogue* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  // An empty file yields an empty string, which ParseCatalogue refuses as not being a JSON object.
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseCatalogue(ss.str(), out, error);
}

}  // namespace orvanti::art
