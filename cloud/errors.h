// The errors of the embedded backend: every service error text in one
// place, as the Status every operation answers. Codes and messages are
// the cloud services' own ("auth/...", "permission-denied", "storage/..."),
// so the interface shows the same text whichever backend it talks to.
//
// Errors are values: nothing here throws. Errors of calls reach the page and
// never name a file of this machine; start-up failures (database.h) do.
#ifndef ORVANTI_CLOUD_ERRORS_H_
#define ORVANTI_CLOUD_ERRORS_H_

#include <string>

#include "common/status.h"

namespace orvanti::cloud {

// The one status type of the C++ code (common/status.h): `code` empty on
// success, else the cloud service's code ("auth/wrong-password",
// "permission-denied", "invalid-argument", "internal", ...) and `message` a
// text a person can read (for the backend's start-up failures it names the
// file concerned).
using common::Status;

// "auth/<code>" with the client's message form.
inline Status AuthError(const std::string& code) {
  return Status::Error("auth/" + code, "Firebase: Error (auth/" + code + ").");
}
inline Status WeakPassword() {
  return Status::Error("auth/weak-password", "Firebase: Password should be at least 6 characters (auth/weak-password).");
}
// The service sends a detail with this one, and the client shows it.
inline Status TooManyRequests() {
  return Status::Error("auth/too-many-requests",
                       "Firebase: Access to this account has been temporarily disabled due to many failed login "
                       "attempts. You can immediately restore it by resetting your password or you can try again "
                       "later. (auth/too-many-requests).");
}
inline Status Denied() { return Status::Error("permission-denied", "Missing or insufficient permissions."); }
inline Status NotFoundToUpdate(const std::string& coll, const std::string& id) {
  return Status::Error("not-found", "No document to update: " + coll + "/" + id);
}
inline Status Invalid(const std::string& msg) { return Status::Error("invalid-argument", msg); }
inline Status BadRequest(const std::string& msg) { return Status::Error("host/bad-request", msg); }
inline Status Internal(const std::string& msg) { return Status::Error("internal", msg); }
// A write the full disk refused; `what` names what was not saved.
inline constexpr char kDiskFullPrefix[] = "The disk is full: ";
inline Status DiskFull(const std::string& what) {
  return Internal(kDiskFullPrefix + what + " could not be saved. Nothing was changed; free some space and try again.");
}
inline bool IsDiskFull(const Status& st) { return st.code == "internal" && st.message.rfind(kDiskFullPrefix, 0) == 0; }
inline Status StorageError(const std::string& code, const std::string& detail) {
  return Status::Error("storage/" + code, "Firebase Storage: " + detail + " (storage/" + code + ")");
}
inline Status StorageUnauthorized(const std::string& path) {
  return StorageError("unauthorized", "User does not have permission to access '" + path + "'.");
}
inline Status ObjectNotFound(const std::string& path) {
  return StorageError("object-not-found", "Object '" + path + "' does not exist.");
}

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_ERRORS_H_
