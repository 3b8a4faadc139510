/*
 * Keeps each origin's icon in a file of its own, as text lines followed by the PNG's bytes. Read
 * and ReadHeader both go through ParseHeader, which takes the lines in one fixed order and checks
 * the file's length against the type, so the two agree on what is damaged. Write produces the
 * lines in that same order, so a change to the format has to be made on both sides. The object
 * holds nothing but its constant folder, and concurrent calls meet only in the file system.
 */
#include "site_icons/cache.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace orvanti::site_icons {
namespace {

// Compared as a whole line, so changing this text turns every file written before into no entry.
constexpr std::string_view kMagic = "orvanti-site-icon 1";
constexpr std::string_view kPng = "image/png";
// Larger than any kept PNG can be; a bigger file is damaged.
constexpr std::uintmax_t kMostFile = std::uintmax_t{4} << 20;

// Fractions of a second are dropped, so a time read back can be slightly earlier than the one
// written.
int64_t Seconds(CacheEntry::Time t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Accepts digits only. Eighteen of them stay below 10^18, which fits int64_t, so the loop cannot
// overflow. A minus sign is refused, so an entry with a time before 1970 would not read back.
std::optional<int64_t> Number(std::optional<std::string_view> text) {
  if (!text || text->empty() || text->size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Room for every header line but the origin's value: the numbers have at
// most 18 digits.
constexpr size_t kHeaderRoom = 256;

struct Parsed {
  CacheHeader header;
  size_t body_at = 0;  // where the PNG begins
};

// The header at the start of `text` when it is that of `origin`'s entry and
// fits a file of `size` bytes (a PNG after "image/png", nothing after "none").
std::optional<Parsed> ParseHeader(std::string_view text, std::string_view origin, std::uintmax_t size) {
  // Shared by both lambdas: each call moves it past one line, so the order of the calls below is
  // the order of the lines in the file.
  size_t at = 0;
  auto line = [&]() -> std::optional<std::string_view> {
    const size_t end = text.find('\n', at);
    // A last line without its newline counts as missing, which is how a header cut short is
    // refused.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view found = text.substr(at, end - at);
    at = end + 1;
    return found;
  };
  // "key value" on one line; the value, or nullopt.
  auto field = [&](std::string_view key) -> std::optional<std::string_view> {
    const auto found = line();
    if (!found || found->size() <= key.size() || found->substr(0, key.size()) != key ||
        (*found)[key.size()] != ' ') {
      return std::nullopt;
    }
    return found->substr(key.size() + 1);
  };
  if (line() != kMagic) return std::nullopt;
  const auto stored_origin = field("origin");
  const auto fetched = Number(field("fetched"));
  const auto asked = Number(field("asked"));
  const auto type = field("type");
  const auto blank = line();
  // The origin is compared as well as hashed, so a file copied to another entry's name is not
  // taken for that entry.
  if (stored_origin != origin || !fetched || !asked || !type || !blank || !blank->empty()) return std::nullopt;
  Parsed parsed;
  parsed.body_at = at;
  parsed.header.icon = *type == kPng;
  parsed.header.fetched = CacheEntry::Time(std::chrono::seconds(*fetched));
  parsed.header.asked = CacheEntry::Time(std::chrono::seconds(*asked));
  if (parsed.header.icon ? size <= at : (*type != "none" || size != at)) return std::nullopt;
  return parsed;
}

// A write may take only part of the data or be interrupted by a signal; the loop goes on with the
// rest.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

IconCache::IconCache(std::filesystem::path dir) : dir_(std::move(dir)) {}

// The hash gives a name of fixed length without the slashes and colons of an origin.
std::filesystem::path IconCache::PathOf(const std::string& origin) const {
  gchar* hash = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                            reinterpret_cast<const guchar*>(origin.data()),
                                            origin.size());
  std::filesystem::path path = dir_ / (std::string(hash) + ".icon");
  g_free(hash);
  return path;
}

std::optional<CacheEntry> IconCache::Read(const std::string& origin) const {
  const auto path = PathOf(origin);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMostFile) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The length actually read is passed, since another thread may have replaced the file after
  // file_size looked at it.
  const auto parsed = ParseHeader(content, origin, content.size());
  if (!parsed) return std::nullopt;
  CacheEntry entry{origin, std::nullopt, parsed->header.fetched, parsed->header.asked};
  if (parsed->header.icon) entry.png = content.substr(parsed->body_at);
  return entry;
}

std::optional<CacheHeader> IconCache::ReadHeader(const std::string& origin) const {
  const int fd = ::open(PathOf(origin).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string head;
  // The size comes from the open descriptor, so it belongs to the file being read even if a rename
  // replaces the entry meanwhile. If this check fails, head stays empty and the parse below
  // refuses it.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= kMostFile) {
    head.resize(std::min<size_t>(static_cast<size_t>(st.st_size), origin.size() + kHeaderRoom));
    size_t got = 0;
    while (got < head.size()) {
      const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    head.resize(got);
  }
  ::close(fd);
  // The full file size is passed, not head's, so the length check matches the one in Read.
  const auto parsed = ParseHeader(head, origin, static_cast<std::uintmax_t>(st.st_size));
  if (!parsed) return std::nullopt;
  return parsed->header;
}

bool IconCache::Write(const CacheEntry& entry, std::string* error) const {
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    return false;
  };
  // Makes only the last folder of the path; its parent has to exist.
  if (::mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot make " + dir_.string());
  std::string text(kMagic);
  text += "\norigin " + entry.origin;
  text += "\nfetched " + std::to_string(entry.png ? Seconds(entry.fetched) : 0);
  text += "\nasked " + std::to_string(Seconds(entry.asked));
  text += "\ntype " + std::string(entry.png ? kPng : "none") + "\n\n";
  if (entry.png) text += *entry.png;

  const auto path = PathOf(entry.origin);
  // The temporary file lies in the same folder, so the rename stays within one file system and
  // replaces the entry in one step. The random ending keeps concurrent writers apart.
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) return fail("cannot write in " + dir_.string());
  const bool written = WriteAll(fd, text);
  // Closed even after a failed write, and checked because close can report a late write error.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    // unlink may change errno, which `fail` still has to report.
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return fail("cannot write " + path.string());
  }
  return true;
}

}  // namespace orvanti::site_icons
