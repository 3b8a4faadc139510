// Request dispatch: one small handler per method of docs/bridge-protocol.md,
// found in a table by the method's name. Each reads its arguments (args.h),
// calls the layer that does the work and answers a value or an error. Sits
// above every other layer; backend.cpp owns the services it is handed.
//
// Threads: any; the layers below take the lock. Never throws: the layers
// answer errors as values, and anything unforeseen (no memory left) becomes
// an `internal` error reply.
#ifndef ORVANTI_CLOUD_DISPATCH_H_
#define ORVANTI_CLOUD_DISPATCH_H_

#include <string>

#include "cloud/accounts.h"
#include "cloud/documents.h"
#include "cloud/live.h"
#include "cloud/objects.h"
#include "cloud/value.h"

namespace orvanti::cloud {

// What the handlers work with; owned by the backend.
struct Services {
  Database& db;
  Accounts& accounts;
  Documents& documents;
  Objects& objects;
};

// The reply envelope {id, ok, value | error} (common/reply.h) to one request
// of `listener`'s connection: `args` an object, `token` the session token
// ("" signed out).
Json Dispatch(Services& services, Listener* listener, int64_t id, const std::string& method, const Json& args,
              const std::string& token);

}  // namespace orvanti::cloud

#endif  // ORVANTI_CLOUD_DISPATCH_H_
