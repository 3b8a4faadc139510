#include "bridge/cloud_choice_calls.h"

#include <string>
#include <utility>

#include "bridge/envelope.h"
#include "cloud_choice.h"

namespace orvanti::bridge {

using nlohmann::json;

void AddCloudChoiceMethods(Router& router, std::filesystem::path config_file, std::function<void()> restart) {
  // One at a time: a save and a clear never race on the file.
  router.AddWorkerMethod("saveCloudConfig", [config_file](const Envelope& env) -> Router::WorkerResult {
    auto text = env.args.find("text");
    if (text == env.args.end() || !text->is_string()) {
      return ErrorReply(env.id, "host/bad-request", "saveCloudConfig needs the configuration as text");
    }
    if (config_file.empty()) {
      return ErrorReply(env.id, "host/write-failed", "No home folder is known to keep the configuration in.");
    }
    const std::string& value = text->get_ref<const std::string&>();
    if (auto problem = cloud_choice::CheckConfigText(value)) {
      return ErrorReply(env.id, "host/config-" + problem->code, problem->message);
    }
    if (auto problem = cloud_choice::WriteConfigFile(config_file, value)) {
      return ErrorReply(env.id, "host/write-failed", problem->message);
    }
    return ValueReply(env.id, json{{"file", config_file.string()}});
  }, Router::Order::kQueued);
  router.AddWorkerMethod("clearCloudConfig", [config_file](const Envelope& env) -> Router::WorkerResult {
    if (config_file.empty()) return ValueReply(env.id, nullptr);
    if (auto error = cloud_choice::RemoveConfigFile(config_file)) {
      return ErrorReply(env.id, "host/write-failed", *error);
    }
    return ValueReply(env.id, nullptr);
  }, Router::Order::kQueued);
  router.AddInlineMethod("restartApp", [restart = std::move(restart)](const Envelope& env, Settle settle) {
    settle(ValueReply(env.id, nullptr));
    restart();
  });
}

}  // namespace orvanti::bridge
