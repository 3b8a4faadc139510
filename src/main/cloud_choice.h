// Which cloud backend the interface uses, read once when the host starts.
//
// The choice is a Firebase web configuration in a file: the one named with
// `--firebase-config FILE`, else $XDG_CONFIG_HOME/orvanti/firebase.json
// (~/.config/orvanti/firebase.json when XDG_CONFIG_HOME is unset). Without
// that file the interface keeps its built-in default (the configuration it
// was built with, or the embedded backend). A file that cannot be used is a
// choice of its own, kUnusable: the page shows what is wrong and nothing is
// changed; the host never falls back to the embedded backend for it.
//
// The page gets the choice as a small JSON document of the app's own scheme
// (kChoiceDocumentPath), fetched before the interface starts.
//
// Errors are values. Nothing here throws; every function may run on any
// thread. Nothing secret is logged: the configuration holds public web keys
// only, and none of it is written to the output.

#ifndef ORVANTI_MAIN_CLOUD_CHOICE_H_
#define ORVANTI_MAIN_CLOUD_CHOICE_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvanti::cloud_choice {

enum class Backend {
  kBuiltIn,   // no configuration file: the interface's own default
  kFirebase,  // a usable Firebase web configuration
  kUnusable,  // a configuration file that cannot be used
};

// What is wrong with a configuration, for the page to say in the user's
// language. `field` names the member concerned ("apiKey",
// "emulators.auth"), or is empty.
struct Problem {
  std::string code;     // see the codes below
  std::string field;
  std::string message;  // the same in English, for the output and tests
};

// Problem codes.
inline constexpr std::string_view kNoFileNamed = "no-file-named";  // --firebase-config without a file
inline constexpr std::string_view kMissingFile = "missing-file";   // a named file that does not exist
inline constexpr std::string_view kUnreadable = "unreadable";      // not a regular readable file
inline constexpr std::string_view kTooLarge = "too-large";
inline constexpr std::string_view kNotJson = "not-json";
inline constexpr std::string_view kNotObject = "not-object";
inline constexpr std::string_view kMissingField = "missing-field";
inline constexpr std::string_view kNotText = "not-text";
inline constexpr std::string_view kBadEmulators = "bad-emulators";  // `emulators` not an object
inline constexpr std::string_view kUnknownEmulator = "unknown-emulator";
inline constexpr std::string_view kBadAddress = "bad-address";      // an emulator address not host:port
inline constexpr std::string_view kWriteFailed = "write-failed";    // WriteConfigFile only

// The largest configuration file read; a web configuration is well under 1 KiB.
inline constexpr size_t kMaxConfigBytes = 64 * 1024;

struct CloudChoice {
  Backend backend = Backend::kBuiltIn;
  std::filesystem::path file;  // the file read; empty for kBuiltIn
  nlohmann::json config;       // kFirebase: the configuration as written
  Problem problem;             // kUnusable: what is wrong
};

// The value of `--firebase-config FILE` or `--firebase-config=FILE` among the
// command-line arguments (the last one wins); an empty string when the option
// has no file after it; nullopt when it is not given. Every other argument
// is ignored.
std::optional<std::string> FirebaseConfigArgument(int argc, const char* const* argv);

// The arguments to start again with (argv[0] first): all of them but the
// `--firebase-config` option, so that a restart reads the default file that
// the program has just written or removed.
std::vector<std::string> RestartArguments(int argc, const char* const* argv);

// $XDG_CONFIG_HOME/orvanti/firebase.json when XDG_CONFIG_HOME is an absolute
// path, else $HOME/.config/orvanti/firebase.json; empty when neither is set.
// `env` reads one environment variable (empty when unset).
std::filesystem::path DefaultConfigFile(const std::function<std::string(const char*)>& env);
// The same from this process's environment.
std::filesystem::path DefaultConfigFile();

// Whether `config` is a usable Firebase web configuration: a JSON object
// whose apiKey, authDomain, projectId, storageBucket and appId are non-empty
// text, and whose optional `emulators` object holds only auth, firestore and
// storage, each "host:port". nullopt when it is; else the first problem.
std::optional<Problem> CheckConfig(const nlohmann::json& config);

// CheckConfig of a configuration's text (kNotJson when it does not parse).
std::optional<Problem> CheckConfigText(std::string_view text);

// The choice: `named` (from FirebaseConfigArgument) when given, else
// `default_file`. A default file that does not exist (or an empty
// default_file) is kBuiltIn; a named file must exist.
CloudChoice ReadCloudChoice(const std::optional<std::string>& named, const std::filesystem::path& default_file);

// The choice as the page reads it:
//   {"backend": "builtin"}
//   {"backend": "firebase", "file": F, "config": {...}}
//   {"backend": "unusable", "file": F, "problem": {"code", "field", "message"}}
inline constexpr std::string_view kChoiceDocumentPath = "/cloud-choice.json";
// With `staged` (a configuration text ChoiceServer::Stage took) every form
// carries it too, as "staged": the text.
std::string ChoiceDocument(const CloudChoice& choice, const std::string& staged = "");

// Whether a request address of the app's own scheme asks for the choice
// document (its path, whatever query or fragment follows).
bool IsChoiceDocumentAddress(std::string_view uri);

// The connection sources the page needs for the choice: the Firebase
// services' hosts, or the emulators' addresses when the configuration names
// them; none for the built-in choice or an unusable one.
std::vector<std::string> ConnectSources(const CloudChoice& choice);

// The page's policy for the choice: `built_in_policy` (the one for the
// configuration the interface was built with) for kBuiltIn, else the app's
// policy (ContentSecurityPolicy) admitting the choice's ConnectSources.
std::string ContentSecurityPolicyFor(std::string_view built_in_policy, const CloudChoice& choice);

// `policy` with `sources` added to its connect-src directive (each once). A
// policy without connect-src is returned as it is.
std::string WithConnectSources(std::string_view policy, const std::vector<std::string>& sources);

// The choice of this run as the app's scheme serves it, safe to use from any
// thread. Besides the choice read at start it holds at most one staged
// configuration: one the page is about to move the board into. Staging is
// kept in memory only (the file is written once the move is done, with
// saveCloudConfig); from the next page load on, the policy also admits the
// staged project's services and the choice document names it, so that page
// can sign in there and copy.
class ChoiceServer {
 public:
  // `policy`: the page's policy for `choice` (ContentSecurityPolicyFor);
  // `config_file`: where the choice is kept (DefaultConfigFile).
  ChoiceServer(CloudChoice choice, std::string policy, std::filesystem::path config_file);

  const CloudChoice& choice() const { return choice_; }
  const std::filesystem::path& config_file() const { return config_file_; }

  // The policy and the choice document for a page load now.
  std::string Policy() const;
  std::string Document() const;

  // Stages `text` after the checks of CheckConfigText; nullopt when taken.
  std::optional<Problem> Stage(std::string_view text);

 private:
  const CloudChoice choice_;
  const std::string policy_;
  const std::filesystem::path config_file_;
  mutable std::mutex mu_;
  std::string staged_text_;
  std::vector<std::string> staged_sources_;
};

// Writes `text`, a configuration CheckConfigText accepts, to `file`: the
// folder is made (private) when missing, the text goes to a private
// temporary file beside it, is flushed and renamed over `file`, so a reader
// sees the old file or the new one, never part of one. nullopt on success,
// else the problem (the old file, if any, stays as it was).
std::optional<Problem> WriteConfigFile(const std::filesystem::path& file, std::string_view text);

// Removes `file`; a file that is not there is no error. nullopt on success.
std::optional<std::string> RemoveConfigFile(const std::filesystem::path& file);

// Replaces this process with a new start of the same program with `args`
// (RestartArguments), keeping the environment. Returns only when that
// fails, with the reason.
std::string StartAgain(const std::vector<std::string>& args);

}  // namespace orvanti::cloud_choice

#endif  // ORVANTI_MAIN_CLOUD_CHOICE_H_
