/*
 * Lets a page save a file through two calls that share one SaveGrant. showSaveDialog parses its
 * options, opens the chooser and stores the answer in the grant; writeFileBytes checks its
 * arguments, takes the grant and hands the decoded bytes to ReplaceFile. Both handlers hold the
 * grant by shared_ptr, so it lives as long as either of them. The dialog has to come first,
 * because a fresh grant holds no path and refuses the write.
 */
#include "bridge/save_calls.h"

#include <utility>

#include "bridge/envelope.h"
#include "common/base64.h"

namespace orvanti::bridge {
namespace {

using nlohmann::json;

json ErrorOf(const Envelope& env, const HostError& e) {
  return ErrorReply(env.id, e.code, e.message);
}

HostResult<std::string> SuggestedName(const json& options) {
  auto it = options.find("suggestedName");
  if (it == options.end() || it->is_null()) return std::string();
  if (!it->is_string()) return HostError{"host/bad-request", "options.suggestedName must be text."};
  const auto& name = it->get_ref<const std::string&>();
  // A slash would let the page point the chooser at another folder, and "." and ".." are folders
  // themselves. A NUL is legal in a JSON string but would cut the name short in calls that take C
  // strings.
  if (name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return HostError{"host/bad-request",
                     "options.suggestedName must be a file name, without folders."};
  }
  // size() counts UTF-8 bytes, not characters: 128 letters of two bytes each make 256 and are
  // refused.
  if (name.size() > 255)
    return HostError{"host/bad-request", "options.suggestedName is longer than 255 bytes."};
  return name;
}

}  // namespace

HostResult<SaveDialogOptions> ParseSaveDialogOptions(const json& args) {
  SaveDialogOptions out;
  auto opts = args.find("options");
  // find() on a JSON value that is not an object gives end(), so args of another type count as
  // having no options.
  if (opts == args.end() || opts->is_null()) return out;
  if (!opts->is_object()) return HostError{"host/bad-request", "The options must be an object."};
  auto name = SuggestedName(*opts);
  if (auto* e = std::get_if<HostError>(&name)) return *e;
  out.suggested_name = std::move(std::get<std::string>(name));
  // The filters read as showOpenDialog's do.
  json filters_only = json::object();
  // Wrapped again as options.filters, the shape ParseOpenDialogOptions takes, so that the name
  // stays out of its input. Without filters it gets an empty object.
  if (auto filters = opts->find("filters"); filters != opts->end())
    filters_only["options"]["filters"] = *filters;
  auto parsed = ParseOpenDialogOptions(filters_only);
  if (auto* e = std::get_if<HostError>(&parsed)) return *e;
  out.extensions = std::move(std::get<OpenDialogOptions>(parsed).extensions);
  return out;
}

// Overwrites the grant that stood before, used or not. A nullopt path clears it, so a cancel also
// withdraws an earlier choice that was not yet written.
void SaveGrant::Answer(uint64_t page, std::optional<std::string> path) {
  std::lock_guard<std::mutex> lock(mu_);
  page_ = page;
  path_ = std::move(path);
}

bool SaveGrant::Take(uint64_t page, const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  // Paths compare as plain text, so /a/b and /a//b differ. A mismatch returns before the reset and
  // leaves the grant for the right call. Test and reset share one lock, so of two workers with the
  // same path only one gets true.
  if (!path_ || page_ != page || *path_ != path) return false;
  path_.reset();
  return true;
}

void AddSaveCalls(Router& router, SaveChooser chooser, const FileOps& ops) {
  auto grant = std::make_shared<SaveGrant>();
  router.AddInlineMethod("showSaveDialog",
                         [grant, chooser = std::move(chooser)](const Envelope& env, Settle settle) {
                           auto parsed = ParseSaveDialogOptions(env.args);
                           if (auto* e = std::get_if<HostError>(&parsed)) {
                             settle(ErrorOf(env, *e));
                             return;
                           }
                           // Copied out because the chooser may answer after this handler has
                           // returned, when env need no longer exist.
                           const int64_t id = env.id;
                           const uint64_t page = env.page;
                           chooser(std::move(std::get<SaveDialogOptions>(parsed)),
                                   [grant, id, page, settle](std::optional<std::string> path) {
                                     // The grant is in place before the page hears the answer.
                                     grant->Answer(page, path);
                                     settle(ValueReply(id, path ? json(*path) : json(nullptr)));
                                   });
                         });
  router.AddWorkerMethod(
      "writeFileBytes", [grant, &ops](const Envelope& env) -> Router::WorkerResult {
        auto path = PathArgument(env.args);
        if (auto* e = std::get_if<HostError>(&path)) return ErrorOf(env, *e);
        auto data = env.args.find("data");
        if (data == env.args.end() || !data->is_string()) {
          return ErrorReply(env.id, "host/bad-request",
                            "data must be the file's content as base64 text.");
        }
        const auto& base64 = data->get_ref<const std::string&>();
        // A cheap bound before decoding: 4 characters give at most 3 bytes, and padding can
        // overstate the size by 2. The largest file allowed, 20971520 bytes, encodes to 27962028
        // characters; that gives 20971521 here, within the 20971522 permitted. The exact test
        // follows the decoding.
        if (base64.size() / 4 * 3 > kMaxWriteBytes + 2) {
          return ErrorReply(env.id, "host/too-large", "A file to write may be at most 20 MiB.");
        }
        std::string bytes;
        if (!common::DecodeBase64(base64, &bytes)) {
          return ErrorReply(env.id, "host/bad-request", "data is not valid base64.");
        }
        if (bytes.size() > kMaxWriteBytes) {
          return ErrorReply(env.id, "host/too-large", "A file to write may be at most 20 MiB.");
        }
        const std::string& target = std::get<std::string>(path);
        // Taken after the argument checks, so a malformed or oversized call does not use up the
        // grant. It is spent before the write, so when ReplaceFile fails the user has to choose
        // again.
        if (!grant->Take(env.page, target)) {
          return ErrorReply(env.id, "host/not-allowed",
                            "Only the file just chosen in the save dialog may be written, once; " +
                                target + " was not.");
        }
        if (auto e = ReplaceFile(target, bytes, ops)) return ErrorOf(env, *e);
        return ValueReply(env.id, nullptr);
      });
}

}  // namespace orvanti::bridge
