// The access rules, as deploy/firebase/firestore.rules and storage.rules
// state them: pure functions of the caller's account (empty when signed
// out), the path, and the stored and the new document. Nothing here reads
// the database.
//
// An account reads and writes users/<its uid>; reads, creates, changes and
// deletes links, folders and archivos documents whose stored and written
// id_user is its uid (queries must filter id_user == uid); reads templates;
// uploads users/<uid><n> (n = 0..99) and reads those and templates/**.
// Everything else, and everything while signed out, is refused.
#ifndef ORVANTI_CLOUD_RULES_H_
#define ORVANTI_CLOUD_RULES_H_

#include <string>

#include "cloud/query.h"
#include "cloud/value.h"

namespace orvanti::cloud {

// `fields` null: the document does not exist.
bool CanRead(const std::string& uid, const std::string& coll, const std::string& id, const Json* fields);
// `old` null: a create.
bool CanWrite(const std::string& uid, const std::string& coll, const std::string& id, const Json* old,
              const Json& now);
// `old` null: the document does not exist (a missing shortcut is refused,
// as its owner is read from the stored document).
bool CanDelete(const std::string& uid, const std::string& coll, const std::string& id, const Json* old);
bool CanQuery(const std::string& uid, const QuerySpec& q);
bool CanUpload(const std::string& uid, const std::string& path);
bool CanDownload(const std::string& uid, const std::string& path);

// "users/" + uid + n with n in 0..99 written in decimal without leading zeros.
bool IsAvatarPathOf(const std::string& path, const std::string& uid);

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_RULES_H_
