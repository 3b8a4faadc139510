/*
 * Registers the page's host calls on the router and translates between its envelopes and the
 * bridge and shell functions that do the work. The handlers written out here share one path: parse
 * the arguments into a variant, answer with an error reply if it holds a HostError, otherwise act
 * and reply under the envelope's id. Worker methods return their reply, whereas the open dialog is
 * an inline method that answers through `settle`, from a callback when the chooser is done.
 */
#include "host_methods.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/envelope.h"
#include "bridge/file_manager.h"
#include "bridge/host_calls.h"
#include "bridge/save_calls.h"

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
    // Here a result means failure: OpenPath gives back an error or nothing, and nothing leads to
    // the null reply below.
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
    // Waiting comes after the argument check, so a bad path is answered at once, and before the
    // read, so no file text is held meanwhile. The size is 16 * 1,048,576 = 16,777,216 bytes.
    shell.WaitForReplyRoom(size_t{16} << 20, std::chrono::seconds(60));
    auto text = bridge::ReadFileBytesReplyText(env.id, std::get<std::string>(path));
    if (auto* e = std::get_if<bridge::HostError>(&text)) return ErrorOf(env, *e);
    // The text can be large, so it is moved into the reply and not copied.
    return bridge::Router::ReplyText{std::move(std::get<std::string>(text))};
  }, bridge::Router::Order::kQueued);
  router.AddInlineMethod("showOpenDialog", [&shell](const bridge::Envelope& env, bridge::Settle settle) {
    auto parsed = bridge::ParseOpenDialogOptions(env.args);
    if (auto* e = std::get_if<bridge::HostError>(&parsed)) {
      // An inline handler returns nothing, so each way out must settle the call itself; without
      // the return the dialog would open as well.
      settle(ErrorOf(env, *e));
      return;
    }
    auto& opts = std::get<bridge::OpenDialogOptions>(parsed);
    // The id is copied because the callback may run after this handler has returned, when a
    // reference to `env` could dangle.
    const int64_t id = env.id;
    // A chooser that ends without a path is not an error: the page gets null.
    shell.ShowOpenDialog({std::move(opts.extensions), opts.directory},
                         [id, settle](std::optional<std::string> path) {
                           settle(bridge::ValueReply(id, path ? json(*path) : json(nullptr)));
                         });
  });
  router.AddWorkerMethod("checkPaths", [](const bridge::Envelope& env) -> bridge::Router::WorkerResult {
    auto exists = bridge::CheckPaths(env.args);
    if (auto* e = std::get_if<bridge::HostError>(&exists)) return ErrorOf(env, *e);
    // The nested braces build an object, so the value looks like {"exists": [true, false]}.
    return bridge::ValueReply(env.id, {{"exists", std::get<std::vector<bool>>(exists)}});
  });
  router.AddWorkerMethod("showInFileManager", [](const bridge::Envelope& env) -> bridge::Router::WorkerResult {
    auto path = bridge::PathArgument(env.args);
    if (auto* e = std::get_if<bridge::HostError>(&path)) return ErrorOf(env, *e);
    if (auto e = bridge::ShowInFileManager(std::get<std::string>(path))) return ErrorOf(env, *e);
    return bridge::ValueReply(env.id, nullptr);
  });
  // The save calls are registered by the bridge, which gets only this function for opening the
  // chooser; `done` is handed on so that the shell delivers the chosen path straight to it.
  bridge::AddSaveCalls(router, [&shell](bridge::SaveDialogOptions opts,
                                        std::function<void(std::optional<std::string>)> done) {
    shell.ShowSaveDialog({std::move(opts.suggested_name), std::move(opts.extensions)}, std::move(done));
  });
}

}  // namespace orvanti
