/*
 * Moves documents between JSON and rows of the documents table, and renders one as the inside of a
 * snapshot. PutDoc serializes the fields and derives the owner column from them in the same
 * statement, so the two agree. LoadDoc checks the stored text before parsing it, and DocBody
 * splices that text in unparsed.
 */
#include "cloud/rows.h"

namespace orvanti::cloud {

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Status CheckId(const std::string& s, const char* what) {
  if (s.empty()) return Invalid(std::string(what) + " is empty");
  if (s.size() > kMaxIdBytes) return Invalid(std::string(what) + " is longer than 1500 bytes");
  if (s.find('/') != std::string::npos) return Invalid(std::string(what) + " contains a slash");
  if (s == "." || s == "..") return Invalid(std::string(what) + " may not be . or ..");
  // Without the length test "___" would match too, its prefix and suffix sharing the middle
  // underscore.
  if (s.size() >= 4 && s.compare(0, 2, "__") == 0 && s.compare(s.size() - 2, 2, "__") == 0)
    return Invalid(std::string(what) + " may not be of the form __name__");
  if (!IsValidUtf8(s)) return Invalid(std::string(what) + " is not valid UTF-8");
  return Status::Ok();
}

bool IsShortcutCollection(const std::string& c) { return c == "links" || c == "folders" || c == "archivos"; }

// {"id_user":{"stringValue":"u1"}} gives u1; a missing id_user or one of another value type gives
// no owner.
std::optional<std::string> OwnerOf(const Json& fields) {
  auto it = fields.find("id_user");
  if (it == fields.end()) return std::nullopt;
  auto s = it->find("stringValue");
  if (s == it->end()) return std::nullopt;
  return s->get<std::string>();
}

Status DamagedRow(const std::string& coll, const std::string& id) {
  return Internal("the stored fields of " + coll + "/" + id + " are not a JSON object");
}

Status LoadDoc(Database& db, const std::string& coll, const std::string& id, bool* exists, Json* fields,
               std::string* text) {
  Stmt s(db.get(), std::string("SELECT fields, ") + kStoredFieldsValid +
                       " FROM documents WHERE collection = ?1 AND id = ?2");
  s.Bind(1, coll).Bind(2, id);
  *exists = s.Row();
  // Row() is false both for no row and for a failed read; only SQLITE_DONE means the document is
  // absent.
  if (!*exists) {
    if (s.rc() != SQLITE_DONE) return db.Error("reading a document");
    return Status::Ok();
  }
  if (s.Int(1) != 1) return DamagedRow(coll, id);
  std::string t(s.Text(0));
  // Parse before the move below, which gives the text away.
  if (fields) *fields = Json::parse(t);
  if (text) *text = std::move(t);
  return Status::Ok();
}

Status PutDoc(Database& db, const std::string& coll, const std::string& id, const Json& fields, int64_t now_us) {
  std::string text = Dump(fields);
  // The limit applies to the serialized text, and a text of exactly that size passes.
  if (text.size() > kMaxDocumentBytes)
    return Invalid("the document " + coll + "/" + id + " would be " + std::to_string(text.size()) +
                   " bytes; the limit is 1048576");
  Stmt s(db.Kept("INSERT INTO documents(collection, id, owner, fields, update_us) VALUES(?1, ?2, ?3, ?4, ?5) "
                 "ON CONFLICT(collection, id) DO UPDATE SET owner = excluded.owner, fields = excluded.fields, "
                 "update_us = excluded.update_us"));
  s.Bind(1, coll).Bind(2, id);
  auto owner = OwnerOf(fields);
  // Binding NULL also clears the old owner when an update drops id_user; queries filtering on
  // id_user trust this column alone.
  if (owner)
    s.Bind(3, *owner);
  else
    s.BindNull(3);
  s.Bind(4, text).Bind(5, now_us);
  if (!s.Done()) return db.Error("writing a document");
  return Status::Ok();
}

// Returns members without the enclosing braces. The id is escaped through Dump, but the text goes
// in raw and so must already be a valid JSON object.
std::string DocBody(const std::string& id, const std::string* text) {
  if (!text) return "\"exists\":false,\"id\":" + Dump(Json(id));
  return "\"exists\":true,\"id\":" + Dump(Json(id)) + ",\"fields\":" + *text;
}

}  // namespace orvanti::cloud
