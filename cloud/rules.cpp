/*
 * Decides on a request by comparing the caller's uid with the document id, the owner that OwnerOf
 * reads, or the storage path. The collection checks fall through to a refusal, so a collection
 * they do not name is denied; templates can be read and queried but have no branch for writing.
 */
#include "cloud/rules.h"

#include "cloud/rows.h"

namespace orvanti::cloud {

bool IsAvatarPathOf(const std::string& path, const std::string& uid) {
  const std::string prefix = "users/" + uid;
  if (uid.empty() || path.compare(0, prefix.size(), prefix) != 0) return false;
  std::string n = path.substr(prefix.size());
  if (n.empty() || n.size() > 2) return false;
  for (char c : n)
    if (c < '0' || c > '9') return false;
  // Keeps one spelling per number: for uid ab, users/ab7 and users/ab10 pass and users/ab07 does
  // not.
  return !(n.size() == 2 && n[0] == '0');
}

bool CanRead(const std::string& uid, const std::string& coll, const std::string& id, const Json* fields) {
  // Comes before the owner comparison, as an empty uid would equal an empty owner.
  if (uid.empty()) return false;
  if (coll == "users") return id == uid;
  if (coll == "templates") return true;
  if (IsShortcutCollection(coll)) return fields && OwnerOf(*fields) == uid;
  return false;
}

bool CanWrite(const std::string& uid, const std::string& coll, const std::string& id, const Json* old,
              const Json& now) {
  if (uid.empty()) return false;
  if (coll == "users") return id == uid;
  // The old owner is checked so that a caller cannot take over another's shortcut, the new one so
  // that it cannot be given away.
  if (IsShortcutCollection(coll)) return (!old || OwnerOf(*old) == uid) && OwnerOf(now) == uid;
  return false;
}

bool CanDelete(const std::string& uid, const std::string& coll, const std::string& id, const Json* old) {
  if (uid.empty()) return false;
  if (coll == "users") return id == uid;
  // As the deployed rules: a shortcut's owner is read from the stored
  // document, so deleting a missing shortcut is refused.
  if (IsShortcutCollection(coll)) return old && OwnerOf(*old) == uid;
  return false;
}

bool CanQuery(const std::string& uid, const QuerySpec& q) {
  if (uid.empty()) return false;
  if (q.collection == "templates") return true;
  if (IsShortcutCollection(q.collection)) return q.owner && *q.owner == uid;
  return false;
}

bool CanUpload(const std::string& uid, const std::string& path) { return IsAvatarPathOf(path, uid); }

bool CanDownload(const std::string& uid, const std::string& path) {
  if (uid.empty()) return false;
  // The size test demands something after the 10 characters of templates/.
  return IsAvatarPathOf(path, uid) || (path.size() > 10 && path.compare(0, 10, "templates/") == 0);
}

}  // namespace orvanti::cloud
