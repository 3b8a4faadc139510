#include "cloud/seed.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "cloud/objects.h"
#include "cloud/rows.h"

namespace orvanti::cloud {
namespace fs = std::filesystem;

void Seed(Database& db, const SeedSource& seed, const std::function<int64_t()>& now) {
  {
    Stmt s(db.get(), "SELECT 1 FROM meta WHERE key = 'templates_seeded'");
    if (s.Row()) return;
  }
  if (!seed.catalogue) return;
  std::optional<std::string> text = seed.catalogue();
  if (!text) {
    fprintf(stderr, "orvanti-cloud: no template catalogue; templates not seeded\n");
    return;
  }
  Json cat = Json::parse(*text, nullptr, false);
  auto bad = [](const std::string& why) {
    fprintf(stderr, "orvanti-cloud: the template catalogue is malformed (%s); templates not seeded\n", why.c_str());
  };
  if (!cat.is_object() || !cat["active"].is_array() || !cat["premium"].is_array() || !cat["categories"].is_array())
    return bad("needs arrays active, premium and categories");
  auto str = [](const Json& j, const char* k) -> std::optional<std::string> {
    auto it = j.find(k);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto sv = [](const std::string& s) { return Json{{"stringValue", s}}; };
  auto iv = [](int64_t i) { return Json{{"integerValue", std::to_string(i)}}; };
  auto slot = [&](int64_t id, const std::string& img, const std::string& es, const std::string& en) {
    return Json{{"mapValue",
                 {{"fields", {{"id", iv(id)}, {"img", sv(img)}, {"label_es", sv(es)}, {"label_en", sv(en)}}}}}};
  };
  struct Doc {
    std::string id;
    Json fields;
  };
  std::vector<Doc> docs;
  std::vector<std::pair<std::string, std::string>> objects;  // storage path, preview file
  for (const Json& t : cat["active"]) {
    auto id = str(t, "id"), es = str(t, "name_es"), en = str(t, "name_en");
    if (!t.is_object() || !id || !es || !en || !CheckId(*id, "id").empty() || !t.contains("folders") ||
        !t["folders"].is_array())
      return bad("an active entry lacks id, names or folders");
    Json folders = Json::array();
    for (const Json& f : t["folders"]) {
      auto img = str(f, "img"), les = str(f, "label_es"), len = str(f, "label_en");
      if (!f.is_object() || !f.contains("id") || !f["id"].is_number_integer() || !img || !les || !len)
        return bad("a folder of template " + *id + " lacks id, img or labels");
      folders.push_back(slot(f["id"].get<int64_t>(), *img, *les, *len));
    }
    docs.push_back({*id, Json{{"name_es", sv(*es)}, {"name_en", sv(*en)}, {"img_es", sv("")}, {"img_en", sv("")},
                              {"type", iv(0)}, {"folders", {{"arrayValue", {{"values", folders}}}}}}});
  }
  Json cat_folders = Json::array();
  for (const Json& c : cat["categories"]) {
    auto les = str(c, "label_es"), len = str(c, "label_en");
    if (!c.is_object() || !c.contains("id") || !c["id"].is_number_integer() || !les || !len)
      return bad("a category lacks id or labels");
    int64_t id = c["id"].get<int64_t>();
    cat_folders.push_back(slot(id, std::to_string(id) + ".png", *les, *len));
  }
  for (const Json& t : cat["premium"]) {
    auto id = str(t, "id"), es = str(t, "name_es"), en = str(t, "name_en"), ies = str(t, "img_es"),
         ien = str(t, "img_en"), pes = str(t, "preview_es"), pen = str(t, "preview_en");
    if (!t.is_object() || !id || !es || !en || !ies || !ien || !CheckId(*id, "id").empty() || !t.contains("type") ||
        !t["type"].is_number_integer())
      return bad("a premium entry lacks id, names, pictures or type");
    docs.push_back({*id, Json{{"name_es", sv(*es)}, {"name_en", sv(*en)}, {"img_es", sv(*ies)}, {"img_en", sv(*ien)},
                              {"type", iv(t["type"].get<int64_t>())},
                              {"folders", {{"arrayValue", {{"values", cat_folders}}}}}}});
    if (pes && !ies->empty()) objects.push_back({*ies, *pes});
    if (pen && !ien->empty()) objects.push_back({*ien, *pen});
  }
  Transaction txn(db);
  if (!txn.begun()) return;
  for (const Doc& d : docs)
    if (!PutDoc(db, "templates", d.id, d.fields, now()).ok()) return;
  for (const auto& [path, file] : objects) {
    std::optional<std::string> bytes = seed.preview ? seed.preview(file) : std::nullopt;
    if (!bytes) {
      fprintf(stderr, "orvanti-cloud: seed preview %s is missing; %s not stored\n", file.c_str(), path.c_str());
      continue;
    }
    if (!CheckObjectPath(path).empty() || !PutObject(db, path, *bytes).ok()) return;
  }
  if (!db.Exec("INSERT INTO meta(key, value) VALUES('templates_seeded', '1')")) return;
  if (txn.Commit().ok()) db.Poke();
}

namespace {
std::optional<std::string> ReadWholeFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
bool IsPlainFileName(std::string_view f) {
  if (f.empty() || f.size() > 255 || f[0] == '.') return false;
  for (char c : f)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
  return true;
}
}  // namespace

SeedSource SeedFromDirectory(fs::path dir) {
  SeedSource s;
  s.catalogue = [dir] { return ReadWholeFile(dir / "templates.json"); };
  s.preview = [dir](std::string_view file) -> std::optional<std::string> {
    if (!IsPlainFileName(file)) return std::nullopt;
    return ReadWholeFile(dir / "previews" / std::string(file));
  };
  return s;
}

}  // namespace orvanti::cloud
