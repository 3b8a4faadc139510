// Objects: the stored files of the storage service (avatars, template
// previews) under the storage rules. Layered on database, rules and live
// (whose Commit every write goes through).
//
// Threads: Upload and Download take the database's lock themselves; any
// thread.
#ifndef ORVANTI_CLOUD_OBJECTS_H_
#define ORVANTI_CLOUD_OBJECTS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "cloud/database.h"
#include "cloud/live.h"
#include "cloud/value.h"

namespace orvanti::cloud {

inline constexpr size_t kMaxObjectPathBytes = 1024;

// Ok when `path` (non-empty) is a usable object path, else invalid-argument
// saying why.
Status CheckObjectPath(const std::string& path);

// The content type of `bytes` from their first bytes (PNG, JPEG, GIF, WebP,
// BMP, AVIF), else application/octet-stream.
std::string SniffContentType(std::string_view bytes);

// Stores `bytes` at `path` (replacing what was there) with the next
// generation, inside the caller's transaction if any.
Status PutObject(Database& db, const std::string& path, const std::string& bytes) REQUIRES(db.mu);

// Non-copyable.
class Objects {
 public:
  Objects(Database& db, LiveQueries& live) : db_(db), live_(live) {}
  Objects(const Objects&) = delete;
  Objects& operator=(const Objects&) = delete;

  // storage/unauthorized unless `uid` may write `path`.
  Status Upload(const std::string& uid, const std::string& path, const std::string& bytes) EXCLUDES(db_.mu);
  // {base64, contentType, generation}; storage/unauthorized,
  // storage/object-not-found.
  Status Download(const std::string& uid, const std::string& path, Json* value) EXCLUDES(db_.mu);

 private:
  Database& db_;
  LiveQueries& live_;
};

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_OBJECTS_H_
