/*
 * Checks the arguments of host calls and carries out the ones that need files or the desktop's
 * default handler. OpenPath sends its text through OpenTarget, which keeps a URI or builds one by
 * way of LocalPath and FileUri, and then to OpenUri. The read functions take their path as given
 * and share ReadRegularFile, which hands the content over in pieces to be collected or encoded.
 * Failures travel up unchanged as HostError values, so a caller tests the variant before taking
 * the result out. No state is kept between calls.
 */
#include "bridge/host_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <algorithm>

#include <gio/gio.h>

#include "bridge/child_environment.h"
#include "bridge/envelope.h"

namespace orvanti::bridge {
namespace {

using nlohmann::json;

HostError Error(std::string code, std::string message) {
  return HostError{std::move(code), std::move(message)};
}

// Closes a file descriptor when it goes out of scope.
class Fd {
 public:
  // Takes over `fd`. A negative value from a failed open is accepted, and the destructor then
  // closes nothing.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same number twice, and by then it could belong to another open file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters for bytes above 0x7F: tolower has no defined result for the negative values a
  // signed char would give.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A NUL ends the text at the system's interfaces, so the name checked (say,
// one ending in ".png") would not be the one opened: such text is refused
// before anything reaches the file system or a handler.
std::optional<HostError> NulError(std::string_view text) {
  if (text.find('\0') == std::string_view::npos) return std::nullopt;
  return Error("host/bad-request", "The path contains a NUL character.");
}

}  // namespace

HostResult<std::string> PathArgument(const json& args) {
  // On a json value that is not an object, find returns end(), so such args are answered as if the
  // path were absent.
  auto it = args.find("path");
  if (it == args.end() || it->is_null()) return Error("host/bad-request", "No path was given.");
  if (!it->is_string()) return Error("host/bad-request", "The path must be text.");
  const auto& path = it->get_ref<const std::string&>();
  if (path.empty()) return Error("host/bad-request", "No path was given.");
  if (auto e = NulError(path)) return *e;
  return path;
}

bool HasUriScheme(std::string_view text) {
  // The view need not end in a NUL, which the GLib call requires, hence the copy.
  const std::string s(text);
  char* scheme = g_uri_parse_scheme(s.c_str());
  if (scheme == nullptr) return false;
  g_free(scheme);
  return true;
}

HostResult<std::string> LocalPath(std::string_view text) {
  if (text.empty()) return Error("host/bad-request", "No path was given.");
  if (auto e = NulError(text)) return *e;
  if (text.front() == '/') return std::string(text);
  // "~other/x" matches neither form and falls through to the relative path error; other users'
  // homes are not looked up.
  if (text == "~" || text.substr(0, 2) == "~/") {
    // Trailing slashes go, so "/home/u/" and "~/x" join as "/home/u/x". The size check keeps a
    // home of "/" from shrinking to nothing.
    std::string home = g_get_home_dir();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home.empty() || home.front() != '/') {
      return Error("host/bad-request", "The home folder is not known, so " + std::string(text) + " means nothing.");
    }
    // Covers both "~" and "~/", which give the home folder without a trailing slash.
    if (text.size() <= 2) return home;
    // The rest of the text brings its own slash: with home "/", "~/x" would otherwise become
    // "//x".
    if (home == "/") home.clear();
    home.append(text.substr(1));  // from the slash on
    return home;
  }
  std::string message(text);
  message += " is a relative path; give an absolute path, one beginning with ~/, or a web address with its "
             "scheme (https://...).";
  return Error("host/bad-request", std::move(message));
}

HostResult<std::string> OpenTarget(std::string_view text) {
  if (text.empty()) return Error("host/bad-request", "No path was given.");
  if (auto e = NulError(text)) return *e;
  // The scheme is tested before the path rule, so a relative name such as "notes:today" counts as
  // a URI and is not refused.
  if (HasUriScheme(text)) return std::string(text);
  auto path = LocalPath(text);
  if (auto* e = std::get_if<HostError>(&path)) return *e;
  return FileUri(std::get<std::string>(path));
}

std::string FileUri(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string out = uri != nullptr ? uri : "file://" + path;
  g_free(uri);
  g_object_unref(file);
  return out;
}

// `what` appears only in the message, so a caller can name the text the user gave and not the URI
// made from it.
std::optional<HostError> OpenUri(const std::string& uri, std::string_view what) {
  GError* error = nullptr;
  GAppLaunchContext* context = child_environment::NewLaunchContext();
  const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  g_object_unref(context);
  if (launched) return std::nullopt;
  // The message belongs to `error`, so it is copied before the error is cleared.
  std::string reason = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return Error("host/open-failed", "Could not open " + std::string(what) + ": " + reason);
}

std::optional<HostError> OpenPath(std::string_view text) {
  auto target = OpenTarget(text);
  if (auto* e = std::get_if<HostError>(&target)) return *e;
  return OpenUri(std::get<std::string>(target), text);
}

HostResult<std::vector<bool>> CheckPaths(const json& args) {
  auto it = args.find("paths");
  if (it == args.end() || !it->is_array()) return Error("host/bad-request", "paths must be a list of paths.");
  if (it->size() > kMaxCheckPaths) {
    return Error("host/bad-request", "At most " + std::to_string(kMaxCheckPaths) + " paths can be checked at once; " +
                                         std::to_string(it->size()) + " were given.");
  }
  // The whole list is checked before the first stat, so a wrong type at the end costs no file
  // system work.
  for (const auto& p : *it) {
    if (!p.is_string()) return Error("host/bad-request", "Each path must be text.");
  }
  std::vector<bool> exists;
  exists.reserve(it->size());
  for (const auto& p : *it) {
    auto path = LocalPath(p.get_ref<const std::string&>());
    struct stat st;
    // A path LocalPath refuses short-circuits to false. stat follows links, and any failure of it,
    // a folder that may not be searched included, reads as not existing.
    exists.push_back(std::holds_alternative<std::string>(path) &&
                     ::stat(std::get<std::string>(path).c_str(), &st) == 0);
  }
  return exists;
}

HostResult<std::string> ReadFileBase64(const std::string& path) {
  // The raw bytes and their base64 text are both in memory while this encodes;
  // ReadFileBytesReplyText avoids that.
  auto bytes = ReadFileBytes(path);
  if (auto* e = std::get_if<HostError>(&bytes)) return *e;
  return Base64Encode(std::get<std::string>(bytes));
}

namespace {

// Reads the regular file at `path` from start to end: `sized` first gets the
// size fstat reports, then `block` gets the content in order, in pieces of
// kReadBlock bytes (a multiple of 3, so each piece encodes to base64 on its
// own) and a shorter last one. A file that grows while it is read is read
// on, up to kMaxReadBytes.
constexpr size_t kReadBlock = size_t{3} << 20;

// Returns nullopt on success. `sized` runs once, after the file has passed the type and size
// checks. An error can still follow after some blocks were delivered, so the callers drop what
// they have gathered.
std::optional<HostError> ReadRegularFile(const std::string& path, const std::function<void(size_t)>& sized,
                                         const std::function<void(std::string_view)>& block) {
  if (path.empty()) return Error("host/bad-request", "No path was given.");
  if (auto e = NulError(path)) return *e;
  // O_NONBLOCK keeps the open of a fifo without a writer from hanging, so that the type check
  // below can refuse it. O_CLOEXEC keeps the descriptor out of programs started meanwhile, and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    // Saved at once, since building the message may change errno.
    const int err = errno;
    // ENOTDIR means that a parent in the path is not a folder, as in "file.txt/child", so nothing
    // can exist there.
    if (err == ENOENT || err == ENOTDIR) {
      return Error("host/not-found", "No file at " + path + ".");
    }
    return Error("host/read-failed", "Could not read " + path + ": " + std::strerror(err) + ".");
  }
  struct stat st;
  // Asks about the open descriptor, not the path, so the file checked is the file read even if the
  // name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) {
    return Error("host/read-failed", "Could not read " + path + ": " + std::strerror(errno) + ".");
  }
  if (S_ISDIR(st.st_mode)) return Error("host/not-a-file", path + " is a folder, not a file.");
  if (!S_ISREG(st.st_mode)) return Error("host/not-a-file", path + " is not a regular file.");
  if (static_cast<uint64_t>(st.st_size) > kMaxReadBytes) {
    return Error("host/too-large", path + " is larger than 256 MiB.");
  }
  sized(static_cast<size_t>(st.st_size));
  // Room for the whole file and one byte more (to see its end in one go),
  // rounded up to a multiple of 3, at most kReadBlock.
  const size_t room = std::min<uint64_t>(kReadBlock, static_cast<uint64_t>(st.st_size) + 1);
  // A 10-byte file gives room 11 and a buffer of 12: one read gets 10 bytes, the next gets 0 and
  // the loop ends in a single pass. An empty file gets 3 bytes; from 3 MiB on, the buffer is
  // kReadBlock.
  std::string buffer((room + 2) / 3 * 3, '\0');
  uint64_t total = 0;
  for (bool end = false; !end;) {
    size_t got = 0;
    // read may return less than asked. Filling the buffer before passing it on keeps every block
    // but the last a multiple of 3; otherwise base64 padding would land in the middle of the text.
    while (got < buffer.size()) {
      const ssize_t n = ::read(fd.get(), buffer.data() + got, buffer.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Error("host/read-failed", "Could not read " + path + ": " + std::strerror(errno) + ".");
      }
      if (n == 0) {
        end = true;
        break;
      }
      got += static_cast<size_t>(n);
    }
    total += got;
    // The size from fstat may be out of date, so the cap is applied again to what was really read,
    // before the excess block is passed on.
    if (total > kMaxReadBytes) return Error("host/too-large", path + " is larger than 256 MiB.");
    // When the content ends exactly at the end of a full buffer, the last pass reads nothing and
    // no empty block is sent.
    if (got > 0) block(std::string_view(buffer.data(), got));
  }
  return std::nullopt;
}

}  // namespace

HostResult<std::string> ReadFileBytes(const std::string& path) {
  std::string bytes;
  if (auto e = ReadRegularFile(
          path, [&bytes](size_t size) { bytes.reserve(size); },
          [&bytes](std::string_view piece) { bytes.append(piece); })) {
    return *e;
  }
  return bytes;
}

HostResult<std::string> ReadFileBytesReplyText(int64_t id, const std::string& path) {
  std::string text;
  // The opening of the reply is made once the size is known; the pieces are then encoded straight
  // onto it, which works because each one before the last is a multiple of 3 bytes.
  if (auto e = ReadRegularFile(
          path, [&](size_t size) { text = BytesValueReplyStart(id, size); },
          [&text](std::string_view piece) { AppendBase64(piece, &text); })) {
    return *e;
  }
  FinishBytesValueReply(&text);
  return text;
}

std::string Base64Encode(std::string_view in) {
  std::string out;
  AppendBase64(in, &out);
  return out;
}

HostResult<OpenDialogOptions> ParseOpenDialogOptions(const json& args) {
  OpenDialogOptions out;
  auto opts = args.find("options");
  if (opts == args.end() || opts->is_null()) return out;
  if (!opts->is_object()) return Error("host/bad-request", "The options must be an object.");

  if (auto dir = opts->find("directory"); dir != opts->end() && !dir->is_null()) {
    if (!dir->is_boolean()) return Error("host/bad-request", "options.directory must be true or false.");
    out.directory = dir->get<bool>();
  }
  auto filters = opts->find("filters");
  if (filters == opts->end() || filters->is_null()) return out;
  if (!filters->is_array()) return Error("host/bad-request", "options.filters must be a list.");
  std::vector<std::string> seen;
  bool any_file = false;
  for (const auto& filter : *filters) {
    if (!filter.is_object()) return Error("host/bad-request", "Each filter must be an object.");
    // A name may be missing, but one that is present must be text, so null is refused here. The
    // name itself is not kept.
    if (auto name = filter.find("name"); name != filter.end() && !name->is_string()) {
      return Error("host/bad-request", "A filter's name must be text.");
    }
    auto exts = filter.find("extensions");
    if (exts == filter.end() || !exts->is_array()) {
      return Error("host/bad-request", "A filter's extensions must be a list.");
    }
    for (const auto& ext : *exts) {
      if (!ext.is_string()) return Error("host/bad-request", "Each extension must be text.");
      std::string_view e = ext.get_ref<const std::string&>();
      while (!e.empty() && e.front() == '.') e.remove_prefix(1);
      // "" and "." leave nothing after the dots and are skipped, not refused.
      if (e.empty()) continue;
      // The loop goes on after a "*", so a malformed filter later in the list is still reported.
      if (e == "*") any_file = true;
      std::string lower = Lower(e);
      bool dup = false;
      for (const auto& s : seen) dup = dup || s == lower;
      if (dup) continue;
      seen.push_back(std::move(lower));
      // The first spelling seen is kept: ".JPG" then "jpg" gives just "JPG".
      out.extensions.emplace_back(e);
    }
  }
  if (any_file) out.extensions.clear();  // "*" admits every file
  return out;
}

std::string CaseInsensitivePattern(std::string_view ext) {
  std::string out = "*.";
  for (char c : ext) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // A set of one character stands for itself: "*" becomes "[*]" and "]" becomes "[]]", where a
      // bracket right after the opening one is literal.
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace orvanti::bridge
