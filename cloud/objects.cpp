/*
 * Keeps files as rows of the objects table and hands them back as base64 JSON. Upload and Download
 * take the database lock before the access check and hold it to the end. A write passes through
 * PutObject, which labels the bytes by their own signature, then through the live queries' Commit;
 * a read returns the label stored back then.
 */
#include "cloud/objects.h"

#include "cloud/rules.h"

namespace orvanti::cloud {

std::string SniffContentType(std::string_view b) {
  auto starts = [&](std::string_view p) { return b.size() >= p.size() && b.substr(0, p.size()) == p; };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  // The length test has to come first, since substr(8, 4) throws on fewer than 8 bytes. Bytes 4 to
  // 7 hold the RIFF size and are not compared.
  if (b.size() >= 12 && starts("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  if (starts("BM")) return "image/bmp";
  if (b.size() >= 12 && b.substr(4, 8) == "ftypavif") return "image/avif";
  return "application/octet-stream";
}

Status CheckObjectPath(const std::string& path) {
  if (path.size() > kMaxObjectPathBytes) return Invalid("the object path is longer than 1024 bytes");
  if (!IsValidUtf8(path)) return Invalid("the object path is not valid UTF-8");
  // Refuses "/a", "a/" and "a//b". front() and back() rely on the path being non-empty.
  if (path.front() == '/' || path.back() == '/' || path.find("//") != std::string::npos)
    return Invalid("the object path has an empty segment");
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return Invalid("the object path contains a control character");
  return Status::Ok();
}

Status PutObject(Database& db, const std::string& path, const std::string& bytes) {
  // The generation is one above the highest in the whole table, not this path's own: with objects
  // at 3 and 7, overwriting the first gives it 8. An empty table starts at 1.
  Stmt s(db.get(),
         "INSERT INTO objects(path, bytes, content_type, generation) VALUES(?1, ?2, ?3, "
         "(SELECT coalesce(max(generation), 0) + 1 FROM objects)) "
         "ON CONFLICT(path) DO UPDATE SET bytes = excluded.bytes, content_type = excluded.content_type, "
         "generation = excluded.generation");
  s.Bind(1, path).BindBlob(2, bytes).Bind(3, SniffContentType(bytes));
  if (!s.Done()) return db.Error("storing an object");
  return Status::Ok();
}

Status Objects::Upload(const std::string& uid, const std::string& path, const std::string& bytes) {
  MutexLock lock(db_.mu);
  if (!CanUpload(uid, path)) return StorageUnauthorized(path);
  Transaction txn(db_);
  if (!txn.begun()) return db_.Error("starting a transaction");
  if (Status st = PutObject(db_, path, bytes); !st.ok()) return st;
  return live_.Commit(db_, txn, {});
}

Status Objects::Download(const std::string& uid, const std::string& path, Json* value) {
  MutexLock lock(db_.mu);
  // Decided before the lookup, so a refused caller gets the same answer whether or not the object
  // exists.
  if (!CanDownload(uid, path)) return StorageUnauthorized(path);
  Stmt s(db_.get(), "SELECT bytes, content_type, generation FROM objects WHERE path = ?1");
  s.Bind(1, path);
  if (!s.Row()) return ObjectNotFound(path);
  *value = Json{{"base64", EncodeBase64(s.Blob(0))},
                {"contentType", std::string(s.Text(1))},
                {"generation", std::to_string(s.Int(2))}};
  return Status::Ok();
}

}  // namespace orvanti::cloud
