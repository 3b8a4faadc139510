#include "host_methods.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "bridge/envelope.h"
#include "bridge/host_calls.h"

namespace orvanti {
namespace {

using nlohmann::json;

json ErrorOf(const bridge::Envelope& env, const bridge::HostError& e) {
  return bridge::ErrorReply(env.id, e.code, e.message);
}

}  // namespace

void AddHostMethods(bridge::Router& router, shell::WindowShell& shell) {
  router.AddWorkerMethod("openPath", [](const bridge::Envelope& env) -> bridge::Router::WorkerResult {
    auto path = bridge::PathArgument(env.args);
    if (auto* e = std::get_if<bridge::HostError>(&path)) return ErrorOf(env, *e);
    if (auto e = bridge::OpenPath(std::get<std::string>(path))) return ErrorOf(env, *e);
    return bridge::ValueReply(env.id, nullptr);
  });
  // One at a time, each read only once the replies before it have (nearly)
  // all reached the page: large files follow each other instead of adding up
  // in memory. The file is encoded into its reply text as it is read, so a
  // read holds the text and one block, never the bytes and their base64 too.
  router.AddWorkerMethod("readFileBytes", [&shell](const bridge::Envelope& env) -> bridge::Router::WorkerResult {
    auto path = bridge::PathArgument(env.args);
    if (auto* e = std::get_if<bridge::HostError>(&path)) return ErrorOf(env, *e);
    shell.WaitForReplyRoom(size_t{16} << 20, std::chrono::seconds(60));
    auto text = bridge::ReadFileBytesReplyText(env.id, std::get<std::string>(path));
    if (auto* e = std::get_if<bridge::HostError>(&text)) return ErrorOf(env, *e);
    return bridge::Router::ReplyText{std::move(std::get<std::string>(text))};
  }, bridge::Router::Order::kQueued);
  router.AddInlineMethod("showOpenDialog", [&shell](const bridge::Envelope& env, bridge::Settle settle) {
    auto parsed = bridge::ParseOpenDialogOptions(env.args);
    if (auto* e = std::get_if<bridge::HostError>(&parsed)) {
      settle(ErrorOf(env, *e));
      return;
    }
    auto& opts = std::get<bridge::OpenDialogOptions>(parsed);
    const int64_t id = env.id;
    shell.ShowOpenDialog({std::move(opts.extensions), opts.directory},
                         [id, settle](std::optional<std::string> path) {
                           settle(bridge::ValueReply(id, path ? json(*path) : json(nullptr)));
                         });
  });
}

}  // namespace orvanti
