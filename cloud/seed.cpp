/*
 * Fills a new database with templates and their preview objects, and supplies a source that reads
 * both from a directory. Seed first validates the whole text without writing, then stores
 * documents, objects and the templates_seeded marker in one transaction. SeedFromDirectory only
 * builds the callbacks; the files are read when Seed calls them.
 */
#include "cloud/seed.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "cloud/objects.h"
#include "cloud/rows.h"
#include "cloud/value.h"

namespace orvanti::cloud {
namespace fs = std::filesystem;

Status Seed(Database& db, LiveQueries& live, const SeedSource& seed, const std::function<int64_t()>& now) {
  {
    // The inner block finalizes this SELECT before the transaction begins.
    Stmt s(db.get(), "SELECT 1 FROM meta WHERE key = 'templates_seeded'");
    if (s.Row()) return Status::Ok();
  }
  if (!seed.documents) return Status::Ok();
  std::optional<std::string> text = seed.documents();
  if (!text) return Status::Error("failed-precondition", "no template documents; templates not seeded");
  // With exceptions off, unparsable text gives a discarded value, which fails the is_object test
  // below.
  Json gen = Json::parse(*text, nullptr, false);
  auto bad = [](const std::string& why) {
    return Status::Error("failed-precondition",
                         "the template documents are malformed (" + why + "); templates not seeded");
  };
  // is_object goes first because operator[] with a key throws on other types; a missing key is
  // inserted as null and so fails is_array.
  if (!gen.is_object() || !gen["documents"].is_array() || !gen["objects"].is_array())
    return bad("needs arrays documents and objects");
  std::vector<std::pair<std::string, Json>> docs;  // id, fields in the canonical stored form
  for (const Json& d : gen["documents"]) {
    if (!d.is_object() || !d.contains("id") || !d["id"].is_string() || !CheckId(d["id"].get<std::string>(), "id").ok())
      return bad("a document lacks a valid id");
    const std::string id = d["id"];
    Json fields;
    if (!d.contains("fields") || !CanonicalizeFields(d["fields"], "", &fields).ok())
      return bad("the fields of template " + id + " are no document fields");
    docs.emplace_back(id, std::move(fields));
  }
  for (const Json& o : gen["objects"]) {
    if (!o.is_object() || !o.contains("path") || !o["path"].is_string() || !o.contains("file") ||
        !o["file"].is_string())
      return bad("an object lacks path or file");
    const std::string& path = o["path"].get_ref<const std::string&>();
    if (path.empty() || !CheckObjectPath(path).ok()) return bad("the object path \"" + path + "\" is no object path");
  }

  Transaction txn(db);
  if (!txn.begun()) return db.Error("starting the template seed");
  for (const auto& [id, fields] : docs)
    if (Status st = PutDoc(db, "templates", id, fields, now()); !st.ok()) return st;
  std::string missing;
  // Reads path and file unchecked, relying on the validation loop above.
  for (const Json& o : gen["objects"]) {
    const std::string path = o["path"], file = o["file"];
    // Without a preview callback each object counts as missing.
    std::optional<std::string> bytes = seed.preview ? seed.preview(file) : std::nullopt;
    if (!bytes) {
      missing += (missing.empty() ? "" : ", ") + file + " (" + path + " not stored)";
      continue;
    }
    if (Status st = PutObject(db, path, *bytes); !st.ok()) return st;
  }
  // The marker shares the transaction with the rows, so a failed seed is tried again. It is also
  // set when previews are missing, so those are not looked for at the next start.
  if (!db.Exec("INSERT INTO meta(key, value) VALUES('templates_seeded', '1')")) return db.Error("the template seed");
  if (Status st = live.Commit(db, txn, {}); !st.ok()) return st;
  // The commit has already happened here: this error reports a gap and undoes nothing.
  if (!missing.empty()) return Status::Error("not-found", "seed previews missing: " + missing);
  return Status::Ok();
}

namespace {
// Gives nullopt when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> ReadWholeFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// Keeps a name inside the previews directory: "../x.png" fails on its leading dot, "a/b.png" on
// the slash.
bool IsPlainFileName(std::string_view f) {
  if (f.empty() || f.size() > 255 || f[0] == '.') return false;
  for (char c : f)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
  return true;
}
}  // namespace

// The callbacks capture dir by value, so they stay usable after this function returns.
SeedSource SeedFromDirectory(fs::path dir) {
  SeedSource s;
  s.documents = [dir] { return ReadWholeFile(dir / "template-documents.json"); };
  s.preview = [dir](std::string_view file) -> std::optional<std::string> {
    if (!IsPlainFileName(file)) return std::nullopt;
    return ReadWholeFile(dir / "previews" / std::string(file));
  };
  return s;
}

}  // namespace orvanti::cloud
