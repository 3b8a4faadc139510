#include "site_icons/cache.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orvanti::site_icons {
namespace {

constexpr std::string_view kMagic = "orvanti-site-icon 1";
constexpr std::string_view kPng = "image/png";
// Larger than any kept PNG can be; a bigger file is damaged.
constexpr std::uintmax_t kMostFile = std::uintmax_t{4} << 20;

int64_t Seconds(CacheEntry::Time t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// "key value" on one line; the value, or nullopt.
std::optional<std::string> Field(std::istream& in, std::string_view key) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != ' ') {
    return std::nullopt;
  }
  return line.substr(key.size() + 1);
}

std::optional<int64_t> Number(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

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
  std::istringstream in(content);
  std::string magic;
  if (!std::getline(in, magic) || magic != kMagic) return std::nullopt;
  CacheEntry entry;
  auto stored_origin = Field(in, "origin");
  auto fetched = Number(Field(in, "fetched"));
  auto asked = Number(Field(in, "asked"));
  auto type = Field(in, "type");
  std::string blank;
  if (!stored_origin || *stored_origin != origin || !fetched || !asked || !type ||
      !std::getline(in, blank) || !blank.empty()) {
    return std::nullopt;
  }
  entry.origin = origin;
  entry.fetched = CacheEntry::Time(std::chrono::seconds(*fetched));
  entry.asked = CacheEntry::Time(std::chrono::seconds(*asked));
  const auto body_at = static_cast<size_t>(in.tellg());
  if (*type == kPng) {
    entry.png = content.substr(body_at);
    if (entry.png->empty()) return std::nullopt;
  } else if (*type != "none" || body_at != content.size()) {
    return std::nullopt;
  }
  return entry;
}

bool IconCache::Write(const CacheEntry& entry, std::string* error) const {
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    return false;
  };
  if (::mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot make " + dir_.string());
  std::string text(kMagic);
  text += "\norigin " + entry.origin;
  text += "\nfetched " + std::to_string(entry.png ? Seconds(entry.fetched) : 0);
  text += "\nasked " + std::to_string(Seconds(entry.asked));
  text += "\ntype " + std::string(entry.png ? kPng : "none") + "\n\n";
  if (entry.png) text += *entry.png;

  const auto path = PathOf(entry.origin);
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) return fail("cannot write in " + dir_.string());
  const bool written = WriteAll(fd, text);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return fail("cannot write " + path.string());
  }
  return true;
}

}  // namespace orvanti::site_icons
