// The kept icons: one file per site origin in a private folder of the data
// directory, with the time the icon was fetched and the time the site was
// last asked (a site without an icon is kept too, as "none").
//
// A file is named by the SHA-256 of its origin and holds a short text header
// and then the PNG:
//
//   orvanti-site-icon 1
//   origin https://example.com
//   fetched 1767225600        (seconds since 1970, UTC; 0 when there is no icon)
//   asked 1767225600
//   type image/png            ("none": the site had no icon)
//   <empty line>
//   <the PNG's bytes>
//
// A file is written whole under a temporary name and renamed into place, so
// a reader sees the old entry or the new one, never a mix. A file that does
// not read back exactly (another origin, a damaged header, a PNG of the
// wrong length) counts as no entry. The folder is made with mode 0700 and the
// files with 0600.
//
// ReadHeader answers what an entry says without reading its PNG: the same
// entries count as damaged as with Read, so it answers exactly when Read
// would.
//
// Threads: Read, ReadHeader and Write may run on several threads at once.

#ifndef ORVANTI_MAIN_SITE_ICONS_CACHE_H_
#define ORVANTI_MAIN_SITE_ICONS_CACHE_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace orvanti::site_icons {

struct CacheEntry {
  using Time = std::chrono::system_clock::time_point;
  std::string origin;
  std::optional<std::string> png;  // nullopt: the site had no icon
  Time fetched{};                  // when `png` was fetched
  Time asked{};                    // when the site was last asked
};

// An entry without its PNG.
struct CacheHeader {
  bool icon = false;        // a PNG is kept
  CacheEntry::Time fetched{};
  CacheEntry::Time asked{};
};

class IconCache {
 public:
  explicit IconCache(std::filesystem::path dir);
  IconCache(const IconCache&) = delete;
  IconCache& operator=(const IconCache&) = delete;

  std::optional<CacheEntry> Read(const std::string& origin) const;
  // The entry of `origin` as Read finds it, reading only the file's header.
  std::optional<CacheHeader> ReadHeader(const std::string& origin) const;
  // False (with the cause in `error`) when the entry could not be written;
  // the previous one, if any, stays.
  bool Write(const CacheEntry& entry, std::string* error = nullptr) const;

  // The file that holds `origin`'s entry.
  std::filesystem::path PathOf(const std::string& origin) const;

 private:
  const std::filesystem::path dir_;
};

}  // namespace orvanti::site_icons

#endif  // ORVANTI_MAIN_SITE_ICONS_CACHE_H_
