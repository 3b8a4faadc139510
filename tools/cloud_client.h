// One connection to the embedded backend reached as the app reaches it: each
// request text goes through the host's own router (the strict envelope
// parser, the method table) and the backend's calls registered as the app
// registers them (bridge/cloud_calls.h), every call on the arrival lane.
// orvanti-cloud-harness speaks it over stdin/stdout; the backend's tests and
// benchmarks call it directly.
//
// Threads: Dispatch and Call from any thread; replies and events come from
// the router's arrival lane. Events a call causes reach the sink before its
// reply. Non-copyable, non-movable; must not outlive its backend.
#ifndef ORVANTI_TOOLS_CLOUD_CLIENT_H_
#define ORVANTI_TOOLS_CLOUD_CLIENT_H_

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/router.h"
#include "cloud/backend.h"

namespace orvanti::tools {

class CloudClient {
 public:
  CloudClient(cloud::Backend& backend, cloud::EventSink sink);
  // Answers every call dispatched before it, then ends the connection's
  // subscriptions.
  ~CloudClient();
  CloudClient(const CloudClient&) = delete;
  CloudClient& operator=(const CloudClient&) = delete;

  // Hands one request text to the router; `done` gets its reply text once.
  void Dispatch(std::string request, std::function<void(std::string reply)> done);

  // The reply text to one request text, waiting for it.
  std::string Call(std::string request);

  // The same with the request as JSON (invalid UTF-8 in its strings is
  // replaced, as any text the page sends is UTF-8) and the reply parsed.
  nlohmann::json Call(const nlohmann::json& request);

 private:
  // Declared first, destroyed last: the router's calls use it to the end.
  std::unique_ptr<cloud::Connection> connection_;
  bridge::Router router_;
};

}  // namespace orvanti::tools

#endif  // ORVANTI_TOOLS_CLOUD_CLIENT_H_
