/*
 * Registers the host calls that save, clear or stage a cloud configuration and restart the app.
 * The three configuration calls run as queued worker methods and turn the result of a cloud_choice
 * function into a reply, while restartApp is an inline method that settles its own reply.
 */
#include "bridge/cloud_choice_calls.h"

#include <string>
#include <utility>

#include "bridge/envelope.h"
#include "cloud_choice.h"

namespace orvanti::bridge {

using nlohmann::json;

namespace {

// The `text` argument, or nullptr.
const std::string* TextArgument(const Envelope& env) {
  // The returned pointer refers into env.args, so it must not outlive the envelope.
  auto text = env.args.find("text");
  return text != env.args.end() && text->is_string() ? &text->get_ref<const std::string&>() : nullptr;
}

json ProblemReply(const Envelope& env, const cloud_choice::Problem& problem) {
  return ErrorReply(env.id, "host/config-" + problem.code, problem.message);
}

}  // namespace

void AddCloudChoiceMethods(Router& router, cloud_choice::ChoiceServer& server, std::function<void()> restart) {
  // The save and clear handlers each capture a copy of this path; the stage handler holds a
  // reference to server itself, which therefore has to outlive the router.
  const std::filesystem::path config_file = server.config_file();
  // One at a time: a save and a clear never race on the file.
  router.AddWorkerMethod("saveCloudConfig", [config_file](const Envelope& env) -> Router::WorkerResult {
    const std::string* value = TextArgument(env);
    if (value == nullptr) return ErrorReply(env.id, "host/bad-request", "saveCloudConfig needs the configuration as text");
    if (config_file.empty()) {
      return ErrorReply(env.id, "host/write-failed", "No home folder is known to keep the configuration in.");
    }
    // Checked before writing, so a text that fails the check leaves the existing file as it was.
    if (auto problem = cloud_choice::CheckConfigText(*value)) return ProblemReply(env, *problem);
    if (auto problem = cloud_choice::WriteConfigFile(config_file, *value)) {
      return ErrorReply(env.id, "host/write-failed", problem->message);
    }
    return ValueReply(env.id, json{{"file", config_file.string()}});
  }, Router::Order::kQueued);
  router.AddWorkerMethod("clearCloudConfig", [config_file](const Envelope& env) -> Router::WorkerResult {
    // With no known path there is nothing to remove, so clearing succeeds where saving fails.
    if (config_file.empty()) return ValueReply(env.id, nullptr);
    if (auto error = cloud_choice::RemoveConfigFile(config_file)) {
      return ErrorReply(env.id, "host/write-failed", *error);
    }
    return ValueReply(env.id, nullptr);
  }, Router::Order::kQueued);
  router.AddWorkerMethod("stageCloudConfig", [&server](const Envelope& env) -> Router::WorkerResult {
    const std::string* value = TextArgument(env);
    if (value == nullptr) return ErrorReply(env.id, "host/bad-request", "stageCloudConfig needs the configuration as text");
    // A configuration that cannot be used is an answer, not a failure: the
    // page says what is wrong with it.
    if (auto problem = server.Stage(*value)) {
      return ValueReply(env.id, json{{"problem", {{"code", problem->code}, {"field", problem->field},
                                                  {"message", problem->message}}}});
    }
    return ValueReply(env.id, json{{"problem", nullptr}});
  }, Router::Order::kQueued);
  router.AddInlineMethod("restartApp", [restart = std::move(restart)](const Envelope& env, Settle settle) {
    // Settled before restart is called, because the restart closes the window that waits for this
    // answer.
    settle(ValueReply(env.id, nullptr));
    restart();
  });
}

}  // namespace orvanti::bridge
