// The outcome of an operation that can fail, shared by the host's bridge and
// the embedded backend: empty `code` on success, otherwise a code the page
// sees as it is ("auth/wrong-password", "permission-denied", "host/not-found",
// ...) and a `message` a person can read. Errors are values: nothing that
// answers a Status throws for the failure it reports.
//
// An aggregate, so `Status{code, message}` builds an error directly.
#ifndef ORVANTI_COMMON_STATUS_H_
#define ORVANTI_COMMON_STATUS_H_

#include <string>
#include <utility>

namespace orvanti::common {

struct Status {
  std::string code;
  std::string message;

  bool ok() const { return code.empty(); }

  static Status Ok() { return Status(); }
  static Status Error(std::string code, std::string message) { return Status{std::move(code), std::move(message)}; }
};

}  // namespace orvanti::common

#endif  // ORVANTI_COMMON_STATUS_H_
