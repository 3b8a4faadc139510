/*
 * Decides at start whether the program uses its built-in backend or a Firebase project, and
 * carries that choice to the page. FirebaseConfigArgument or DefaultConfigFile names the file,
 * ReadCloudChoice reads and checks it, and the resulting CloudChoice feeds both the JSON document
 * for the page and the connect sources of its Content Security Policy. ChoiceServer keeps that
 * choice fixed and lays a staged configuration over it, under a mutex. WriteConfigFile and
 * RemoveConfigFile change the file on disk, which has an effect only when it is read again;
 * StartAgain replaces the running process.
 */
#include "cloud_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <utility>

#include "bridge/child_environment.h"
#include "host_config.h"

namespace orvanti::cloud_choice {
namespace {

using nlohmann::json;

constexpr std::string_view kOption = "--firebase-config";
// CheckConfig goes through these in order and stops at the first problem, so the order decides
// which field is reported when several are wrong.
constexpr const char* kRequired[] = {"apiKey", "authDomain", "projectId", "storageBucket", "appId"};
constexpr const char* kEmulators[] = {"auth", "firestore", "storage"};

Problem MakeProblem(std::string_view code, std::string field, std::string message) {
  return Problem{std::string(code), std::move(field), std::move(message)};
}

// "host:port" with a non-empty host of name characters (or a bracketed IPv6
// address) and a port of 1 to 65535 in decimal.
bool IsHostPort(std::string_view text) {
  // The last colon splits host from port, so "[::1]:9099" gives "[::1]" and "9099".
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = text.substr(0, colon);
  std::string_view port = text.substr(colon + 1);
  // At most five digits keep the value at 99999 or less, so the sum below cannot overflow.
  // Refusing a leading zero rules out port 0 as well as forms like "080".
  if (port.empty() || port.size() > 5 || port[0] == '0') return false;
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  if (host.front() == '[') {
    // Three characters are the brackets with one character between them, so "[]" is refused.
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2)) {
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    }
    return true;
  }
  // The address later goes unescaped into the Content Security Policy, where a space or a
  // semicolon would start a new source or directive; this set admits neither. It also refuses an
  // IPv6 address without brackets, because of its colons.
  for (char c : host) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
  }
  return true;
}

// nullopt means that no emulator is set for this service, and ConnectSources then uses the public
// address. The text is not checked again here; CheckConfig has to have passed the configuration.
std::optional<std::string> Emulator(const json& config, const char* name) {
  auto e = config.find("emulators");
  if (e == config.end() || !e->is_object()) return std::nullopt;
  auto v = e->find(name);
  if (v == e->end() || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// `config` stays at its default: an unusable choice carries the problem, not the content that
// caused it.
CloudChoice Unusable(const std::filesystem::path& file, Problem problem) {
  CloudChoice choice;
  choice.backend = Backend::kUnusable;
  choice.file = file;
  choice.problem = std::move(problem);
  return choice;
}

// Keeps the order of first appearance. Emulators that share one address yield a single source.
void AppendUnique(std::vector<std::string>& to, const std::string& source) {
  for (const auto& s : to) {
    if (s == source) return;
  }
  to.push_back(source);
}

}  // namespace

// The last use of the option wins: "--firebase-config a.json --firebase-config=b.json" gives
// "b.json". nullopt means the option is absent, while an empty string means it came without a
// file, which ReadCloudChoice reports as a problem.
std::optional<std::string> FirebaseConfigArgument(int argc, const char* const* argv) {
  std::optional<std::string> value;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    if (arg == kOption) {
      if (i + 1 < argc && argv[i + 1] != nullptr) {
        // The next argument is taken as the file even if it looks like an option, and the
        // increment keeps the loop from reading it again.
        value = argv[++i];
      } else {
        value = std::string();
      }
    } else if (arg.size() > kOption.size() && arg.substr(0, kOption.size()) == kOption &&
               arg[kOption.size()] == '=') {
      value = std::string(arg.substr(kOption.size() + 1));
    }
  }
  return value;
}

// Copies the arguments without the option and its file, in both spellings, so a new start falls
// back to the default file. For example {"app", "--firebase-config", "a.json", "--x"} becomes
// {"app", "--x"}. The program name at index 0 is kept whatever it says.
std::vector<std::string> RestartArguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    if (i > 0 && arg == kOption) {
      ++i;  // and its file
      continue;
    }
    if (i > 0 && arg.size() > kOption.size() && arg.substr(0, kOption.size()) == kOption &&
        arg[kOption.size()] == '=') {
      continue;
    }
    out.emplace_back(arg);
  }
  return out;
}

std::filesystem::path DefaultConfigFile(const std::function<std::string(const char*)>& env) {
  std::filesystem::path base;
  // The XDG base directory rules require an absolute path, so a relative value is ignored and HOME
  // is tried.
  if (std::string xdg = env("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/') {
    base = xdg;
  } else if (std::string home = env("HOME"); !home.empty()) {
    base = std::filesystem::path(home) / ".config";
  } else {
    // The empty path means there is no default place; ReadCloudChoice then picks the built-in
    // backend.
    return {};
  }
  return base / "orvanti" / "firebase.json";
}

std::filesystem::path DefaultConfigFile() {
  return DefaultConfigFile([](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v != nullptr ? v : "");
  });
}

// Returns the first problem found, or nullopt for a usable configuration. Other top-level keys are
// let through, and "emulators" may be absent or an empty object, but not null.
std::optional<Problem> CheckConfig(const json& config) {
  if (!config.is_object()) {
    return MakeProblem(kNotObject, "", "the file holds JSON, but not an object with the Firebase web configuration");
  }
  for (const char* name : kRequired) {
    auto v = config.find(name);
    if (v == config.end()) return MakeProblem(kMissingField, name, std::string(name) + " is missing");
    if (!v->is_string() || v->get<std::string>().empty()) {
      return MakeProblem(kNotText, name, std::string(name) + " is not a non-empty text");
    }
  }
  auto e = config.find("emulators");
  if (e == config.end()) return std::nullopt;
  if (!e->is_object()) {
    return MakeProblem(kBadEmulators, "emulators", "emulators is not an object of auth, firestore and storage");
  }
  for (const auto& [key, value] : e->items()) {
    bool known = false;
    for (const char* name : kEmulators) known = known || key == name;
    const std::string field = "emulators." + key;
    // An unknown key is an error because nothing would read it: with a misspelt "firestor",
    // ConnectSources would find no Firestore emulator and list the public service instead.
    if (!known) return MakeProblem(kUnknownEmulator, field, field + " is not one of auth, firestore and storage");
    if (!value.is_string() || !IsHostPort(value.get<std::string>())) {
      return MakeProblem(kBadAddress, field, field + " is not an address of the form host:port");
    }
  }
  return std::nullopt;
}

std::optional<Problem> CheckConfigText(std::string_view text) {
  // With exceptions off, a syntax error gives a discarded value, which has to be tested before any
  // other use.
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return MakeProblem(kNotJson, "", "the file is not JSON");
  return CheckConfig(parsed);
}

// A file named on the command line must exist, and its absence makes the choice unusable. A
// missing default file is the normal case of no configuration and gives the built-in backend. A
// file that exists but is faulty is unusable either way, so a broken configuration does not
// quietly turn into the built-in backend.
CloudChoice ReadCloudChoice(const std::optional<std::string>& named, const std::filesystem::path& default_file) {
  if (named && named->empty()) {
    return Unusable({}, MakeProblem(kNoFileNamed, "", "--firebase-config needs the configuration file after it"));
  }
  const std::filesystem::path file = named ? std::filesystem::path(*named) : default_file;
  if (file.empty()) return CloudChoice{};

  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  // Tested before `ec`, because a missing file may set the error code too and would then be
  // reported as unreadable.
  if (status.type() == std::filesystem::file_type::not_found) {
    if (!named) return CloudChoice{};
    return Unusable(file, MakeProblem(kMissingFile, "", "the file does not exist"));
  }
  // Only regular files are opened; opening a FIFO, for instance, could block the start until
  // something writes to it. status() follows symbolic links, so a link to a regular file is
  // accepted.
  if (ec || status.type() != std::filesystem::file_type::regular) {
    return Unusable(file, MakeProblem(kUnreadable, "", "it is not a file that can be read"));
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return Unusable(file, MakeProblem(kUnreadable, "", std::string("it cannot be read: ") + std::strerror(errno)));
  std::string text;
  char block[4096];
  // The last, partial block makes read() fail but still counts in gcount(). A file of 5000 bytes
  // comes as 4096 and then 904, and the next read with a count of 0 ends the loop.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    text.append(block, static_cast<size_t>(in.gcount()));
    // Checked after each block, so `text` never grows more than one block past the limit, however
    // large the file is.
    if (text.size() > kMaxConfigBytes) {
      return Unusable(file, MakeProblem(kTooLarge, "", "the file is larger than 64 KiB"));
    }
  }
  if (in.bad()) return Unusable(file, MakeProblem(kUnreadable, "", "it cannot be read"));

  // Parsed here and not through CheckConfigText, because the parsed value is moved into the choice
  // below.
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return Unusable(file, MakeProblem(kNotJson, "", "the file is not JSON"));
  if (auto problem = CheckConfig(parsed)) return Unusable(file, std::move(*problem));
  CloudChoice choice;
  choice.backend = Backend::kFirebase;
  choice.file = file;
  choice.config = std::move(parsed);
  return choice;
}

// Builds the JSON text that tells the page which backend applies. The configuration is included
// only for Firebase and the problem only for an unusable choice. `staged` is added as text, not as
// parsed JSON, and its key is left out when nothing is staged.
std::string ChoiceDocument(const CloudChoice& choice, const std::string& staged) {
  json doc;
  switch (choice.backend) {
    case Backend::kBuiltIn:
      doc["backend"] = "builtin";
      break;
    case Backend::kFirebase:
      doc["backend"] = "firebase";
      doc["file"] = choice.file.string();
      doc["config"] = choice.config;
      break;
    case Backend::kUnusable:
      doc["backend"] = "unusable";
      doc["file"] = choice.file.string();
      doc["problem"] = {{"code", choice.problem.code},
                        {"field", choice.problem.field},
                        {"message", choice.problem.message}};
      break;
  }
  if (!staged.empty()) doc["staged"] = staged;
  // Invalid UTF-8 (a file name) becomes the replacement character.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool IsChoiceDocumentAddress(std::string_view uri) {
  constexpr std::string_view kPrefix = "orvanti://localhost";
  if (uri.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view path = uri.substr(kPrefix.size());
  path = path.substr(0, path.find_first_of("?#"));
  return path == kChoiceDocumentPath;
}

std::vector<std::string> ConnectSources(const CloudChoice& choice) {
  if (choice.backend != Backend::kFirebase) return {};
  std::vector<std::string> out;
  const json& c = choice.config;
  if (auto auth = Emulator(c, "auth")) {
    AppendUnique(out, "http://" + *auth);
  } else {
    AppendUnique(out, "https://identitytoolkit.googleapis.com");
    AppendUnique(out, "https://securetoken.googleapis.com");
  }
  if (auto firestore = Emulator(c, "firestore")) {
    AppendUnique(out, "http://" + *firestore);
  } else {
    AppendUnique(out, "https://firestore.googleapis.com");
  }
  if (auto storage = Emulator(c, "storage")) {
    AppendUnique(out, "http://" + *storage);
  } else {
    AppendUnique(out, "https://firebasestorage.googleapis.com");
  }
  return out;
}

// An unusable choice does not get the built-in policy: its list of sources is empty, and the
// policy is built from that.
std::string ContentSecurityPolicyFor(std::string_view built_in_policy, const CloudChoice& choice) {
  if (choice.backend == Backend::kBuiltIn) return std::string(built_in_policy);
  return ContentSecurityPolicy(ConnectSources(choice));
}

// Splits the policy at its semicolons, extends the connect-src directive and joins the parts
// again. Other directives come through unchanged, including their spaces and a trailing semicolon.
std::string WithConnectSources(std::string_view policy, const std::vector<std::string>& sources) {
  std::string out;
  size_t start = 0;
  while (start <= policy.size()) {
    size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string directive(policy.substr(start, end - start));
    const size_t first = directive.find_first_not_of(' ');
    // 12 is the length of "connect-src " with its space, so a longer directive name with the same
    // beginning does not match.
    if (first != std::string::npos && directive.compare(first, 12, "connect-src ") == 0) {
      while (!directive.empty() && directive.back() == ' ') directive.pop_back();
      for (const auto& source : sources) {
        if ((directive + " ").find(" " + source + " ") == std::string::npos) directive += " " + source;
      }
    }
    out += directive;
    if (end < policy.size()) out += ';';
    start = end + 1;
  }
  return out;
}

ChoiceServer::ChoiceServer(CloudChoice choice, std::string policy, std::filesystem::path config_file)
    : choice_(std::move(choice)), policy_(std::move(policy)), config_file_(std::move(config_file)) {}

std::string ChoiceServer::Policy() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Staged sources are added to the policy in force and do not replace it, so the current backend
  // stays reachable while a new one is tried. An empty list means that nothing is staged.
  return staged_sources_.empty() ? policy_ : WithConnectSources(policy_, staged_sources_);
}

std::string ChoiceServer::Document() const {
  std::lock_guard<std::mutex> lock(mu_);
  return ChoiceDocument(choice_, staged_text_);
}

// Checks the text completely before taking the lock, so a refused configuration leaves the earlier
// staged one in place. A new one replaces the earlier text and sources together, and choice_
// itself does not change.
std::optional<Problem> ChoiceServer::Stage(std::string_view text) {
  if (text.size() > kMaxConfigBytes) return MakeProblem(kTooLarge, "", "the configuration is larger than 64 KiB");
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return MakeProblem(kNotJson, "", "the file is not JSON");
  if (auto problem = CheckConfig(parsed)) return problem;
  // Marked as Firebase because ConnectSources returns an empty list for the other backends.
  CloudChoice staged{Backend::kFirebase, {}, std::move(parsed), {}};
  std::lock_guard<std::mutex> lock(mu_);
  staged_text_ = std::string(text);
  staged_sources_ = ConnectSources(staged);
  return std::nullopt;
}

// Checks the text, writes it to a temporary file and renames that over `file`, so a reader sees
// either the old content or the new, never a part. The checks and the size limit are those of
// ReadCloudChoice, so what is written here can be read at the next start.
std::optional<Problem> WriteConfigFile(const std::filesystem::path& file, std::string_view text) {
  if (text.size() > kMaxConfigBytes) return MakeProblem(kTooLarge, "", "the configuration is larger than 64 KiB");
  if (auto problem = CheckConfigText(text)) return problem;
  const std::filesystem::path dir = file.parent_path();
  std::error_code ec;
  if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) {
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
    // The last folder is made separately so that only its owner can enter it. EEXIST is accepted
    // because another process may have made it since the test above. An error in making the
    // parents shows up here, as mkdir then fails.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      return MakeProblem(kWriteFailed, "", "the folder " + dir.string() + " cannot be made: " + std::strerror(errno));
    }
  }
  std::random_device random;
  // In the same folder as the target, because rename() works only within one file system.
  const std::filesystem::path tmp = file.string() + ".tmp-" + std::to_string(random());
  // O_EXCL refuses a name that already exists, so another writer's temporary file is not
  // overwritten. Mode 0600 keeps the content to the owner, and the rename carries that mode over
  // to the final file.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return MakeProblem(kWriteFailed, "", "the file cannot be written: " + std::string(std::strerror(errno)));
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    // write() may take fewer bytes than asked, so each round goes on from `done`. A signal only
    // repeats the round.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  const int write_errno = errno;
  // The content is flushed before the rename; otherwise a crash could leave the final name on a
  // file whose data never reached the disk.
  ok = ok && ::fsync(fd) == 0;
  // close() stands first so that it also runs after a failed write; the other way round, && would
  // skip it and leak the descriptor.
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
    const int cause = ok ? errno : write_errno;
    ::unlink(tmp.c_str());
    return MakeProblem(kWriteFailed, "", "the file cannot be written: " + std::string(std::strerror(cause)));
  }
  // The rename itself lasts once the folder is on the disk.
  if (const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return std::nullopt;
}

std::optional<std::string> RemoveConfigFile(const std::filesystem::path& file) {
  // A file that is already gone counts as removed, so the call can be repeated.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
    return "the file " + file.string() + " cannot be removed: " + std::strerror(errno);
  }
  return std::nullopt;
}

// Replaces this process with a new run of the same executable, found through /proc/self/exe and
// not through args[0]. It returns only when that fails, with the reason as text.
std::string StartAgain(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // execv() wants non-const pointers but does not change the strings. They point into `args`,
  // which has to stay unchanged until the call, and the list has to end with a null pointer.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  child_environment::TakeOut();  // the new start decides for itself
  ::execv("/proc/self/exe", argv.data());
  return std::string("the program could not start again: ") + std::strerror(errno);
}

}  // namespace orvanti::cloud_choice
