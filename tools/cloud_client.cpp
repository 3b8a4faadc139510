/*
 * Wires a backend connection to a router and offers callback and blocking calls, both of which go
 * through the text form of Dispatch.
 */
#include "tools/cloud_client.h"

#include <future>
#include <utility>

#include "bridge/cloud_calls.h"

namespace orvanti::tools {

// No inline methods are registered: nothing is posted to a main thread.
CloudClient::CloudClient(cloud::Backend& backend, cloud::EventSink sink)
    : connection_(backend.Connect(std::move(sink))), router_(1, [](std::function<void()> task) { task(); }) {
  bridge::AddCloudMethods(router_, [this](const bridge::Envelope& env) {
    return bridge::HandleCloudCall(*connection_, env);
  });
}

CloudClient::~CloudClient() = default;

void CloudClient::Dispatch(std::string request, std::function<void(std::string reply)> done) {
  router_.Dispatch(std::move(request), std::move(done));
}

std::string CloudClient::Call(std::string request) {
  // Shared because std::function needs a copyable callback and a promise can only be moved.
  auto reply = std::make_shared<std::promise<std::string>>();
  std::future<std::string> got = reply->get_future();
  Dispatch(std::move(request), [reply](std::string text) { reply->set_value(std::move(text)); });
  // Blocks until the reply arrives, so calling this from the lane that delivers replies would wait
  // forever.
  return got.get();
}

nlohmann::json CloudClient::Call(const nlohmann::json& request) {
  // By default dump throws on invalid UTF-8.
  return nlohmann::json::parse(Call(request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

}  // namespace orvanti::tools
