/*
 * Routes the three backend prefixes to one handler on the arrival lane and unpacks a parsed
 * envelope into a Connection call.
 */
#include "bridge/cloud_calls.h"

#include <string>

namespace orvanti::bridge {

void AddCloudMethods(Router& router, Router::WorkerHandler handler) {
  for (const char* prefix : {"auth.", "store.", "storage."}) {
    router.AddWorkerPrefix(prefix, handler, Router::Order::kArrival);
  }
}

nlohmann::json HandleCloudCall(cloud::Connection& connection, const Envelope& env) {
  // Static, so the reference bound to it for a null token stays valid.
  static const std::string kNone;
  const std::string& token = env.token.is_string() ? env.token.get_ref<const std::string&>() : kNone;
  return connection.Handle(env.id, env.method, env.args, token);
}

}  // namespace orvanti::bridge
