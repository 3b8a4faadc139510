// The host calls that need the operating system but no window: argument
// checking, the local path rule, openPath (GIO's default-handler facility),
// checkPaths and readFileBytes. showOpenDialog's chooser lives in the window
// shell; its options are parsed here. showInFileManager is in
// file_manager.h, showSaveDialog and writeFileBytes in save_calls.h.
//
// Errors are values: each failure carries a "host/..." code and a message a
// person can read. Nothing here throws. Every function may run on any thread.

#ifndef ORVANTI_MAIN_BRIDGE_HOST_CALLS_H_
#define ORVANTI_MAIN_BRIDGE_HOST_CALLS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/status.h"

namespace orvanti::bridge {

// A host call's failure: the shared status type (common/status.h).
using HostError = common::Status;

template <typename T>
using HostResult = std::variant<T, HostError>;

// Largest file readFileBytes answers (its base64 text must fit in one
// JavaScript string with room to spare).
inline constexpr size_t kMaxReadBytes = size_t{256} << 20;

// args.path as a non-empty string without NUL characters, else
// host/bad-request.
HostResult<std::string> PathArgument(const nlohmann::json& args);

// Whether `text` begins with a URI scheme ("https:", "mailto:", "file:").
bool HasUriScheme(std::string_view text);

// The local path rule of every call that takes a path from the page: an
// absolute path stays as it is; "~" alone is the user's home folder and a
// leading "~/" stands for it. Anything else is relative, which would mean
// the host's working directory, nothing a user chose: host/bad-request. So
// are empty text and text with a NUL.
HostResult<std::string> LocalPath(std::string_view text);

// What openPath hands to the default-handler facility: text that starts with
// a URI scheme unchanged; anything else is a local path (LocalPath, with its
// errors) and becomes its file URI.
HostResult<std::string> OpenTarget(std::string_view text);

// The file URI of the absolute `path` ("/tmp/a b" -> "file:///tmp/a%20b").
std::string FileUri(const std::string& path);

// Opens `text` with the system's default handler (never through a shell).
// host/open-failed with the reason when no handler takes it or the target
// cannot be reached; host/bad-request for empty text, text with a NUL or a
// relative path.
std::optional<HostError> OpenPath(std::string_view text);

// Opens the local `uri` with the system's default handler; host/open-failed
// naming `what` when that fails.
std::optional<HostError> OpenUri(const std::string& uri, std::string_view what);

// Most paths one checkPaths call takes.
inline constexpr size_t kMaxCheckPaths = 10000;

// checkPaths: for each of args.paths (a list of text, at most
// kMaxCheckPaths), whether something exists there, in the same order. "~/"
// is expanded as LocalPath does; a relative path, empty text or text with a
// NUL counts as not existing, as does a dangling link. host/bad-request when
// args.paths is missing, not a list, too long, or holds anything but text.
// Asks the file system once per path: run it on a worker.
HostResult<std::vector<bool>> CheckPaths(const nlohmann::json& args);

// The whole content of a regular file. host/not-found when it does not
// exist, host/not-a-file for a folder or a device, host/read-failed when it
// cannot be read, host/too-large over kMaxReadBytes; host/bad-request for
// an empty path or one with a NUL (refused before the file system is asked).
HostResult<std::string> ReadFileBytes(const std::string& path);

// ReadFileBytes, already as the reply text BytesValueReplyText(id, bytes)
// would make, without holding the file's bytes besides the text: the file
// is encoded as it is read. The same errors as ReadFileBytes.
HostResult<std::string> ReadFileBytesReplyText(int64_t id, const std::string& path);

// ReadFileBytes, as base64.
HostResult<std::string> ReadFileBase64(const std::string& path);

// Standard base64 with padding.
std::string Base64Encode(std::string_view bytes);

// showOpenDialog's options: args.options absent or null means one file of
// any type. `extensions` is the union of every filter's list, without
// leading dots, in first-seen order, duplicates (ignoring case) removed;
// empty means any file (no filters, or a "*" among them).
struct OpenDialogOptions {
  std::vector<std::string> extensions;
  bool directory = false;
};
HostResult<OpenDialogOptions> ParseOpenDialogOptions(const nlohmann::json& args);

// A glob matching `ext` in any letter case: "PnG" -> "*.[pP][nN][gG]".
std::string CaseInsensitivePattern(std::string_view ext);

}  // namespace orvanti::bridge

#endif  // ORVANTI_MAIN_BRIDGE_HOST_CALLS_H_
