// The host's site-icon service: answers "the icon of this origin" from the
// cache at once when it holds one, and otherwise after a lookup.
//
// For one origin:
//   - a kept icon is answered at once; when it was fetched refresh_after ago
//     or more (and the site was not asked within retry_after), a lookup runs
//     in the background and replaces it only if it finds an icon;
//   - a site kept as having no icon is answered "none" at once until
//     retry_after has passed since it was asked; then like an unknown one;
//   - an unknown site is looked up, and the answer comes when the lookup ends.
// A lookup that could not reach the site at all changes nothing kept (an
// offline machine forgets no icon and marks no site as iconless).
//
// Lookups run on `workers` threads of their own, a few at a time, and at most
// one per origin: a request for an origin already being looked up waits for
// that lookup. No failure of one lookup touches another.
//
// Threads: Get from any thread. `done` runs exactly once: at once on the
// calling thread, or later on a worker thread, or, for what is still waiting
// when the service stops, with nullopt on the thread that stops it.

#ifndef ORVANTI_MAIN_SITE_ICONS_SERVICE_H_
#define ORVANTI_MAIN_SITE_ICONS_SERVICE_H_

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "site_icons/cache.h"
#include "site_icons/fetcher.h"
#include "site_icons/lookup.h"

namespace orvanti::site_icons {

class SiteIcons {
 public:
  using Now = std::function<std::chrono::system_clock::time_point()>;
  // The kept PNG, or nullopt for "no icon".
  using Done = std::function<void(std::optional<std::string> png)>;

  struct Options {
    std::filesystem::path dir;          // the cache's folder
    std::unique_ptr<Fetcher> fetcher;   // the libsoup one when null
    Now now;                            // the system clock when empty
    int workers = 4;
    LookupOptions lookup;
    std::chrono::seconds refresh_after = std::chrono::hours(24 * 7);
    std::chrono::seconds retry_after = std::chrono::hours(24);
  };

  explicit SiteIcons(Options options);
  // Stops the fetches under way, waits for the workers, and answers what is
  // still waiting with nullopt (on the calling thread). Later Gets answer
  // nullopt at once; Kept still reads the cache. Idempotent; the destructor
  // calls it.
  void Stop();
  ~SiteIcons();
  SiteIcons(const SiteIcons&) = delete;
  SiteIcons& operator=(const SiteIcons&) = delete;

  // `origin` must be canonical (ParseOrigin); anything else is answered nullopt.
  void Get(const std::string& origin, Done done);

  // The kept icon of `origin` at once, never waiting for the network: nullopt
  // when none is kept (no lookup starts for it). A kept icon that is due for
  // a refresh gets one in the background, as with Get.
  std::optional<std::string> Kept(const std::string& origin);

  // What Get would do for `origin` now, told from the cache's file header
  // alone: kKept when it would answer an icon at once, kNone when it would
  // answer "no icon" at once, kUnknown when it would look the site up (a
  // damaged entry, one never kept, one due to be asked again; also an origin
  // that is not canonical). Starts no lookup or refresh and never touches
  // the network. Any thread, also after Stop.
  enum class State { kKept, kNone, kUnknown };
  State StateOf(const std::string& origin) const;

  // Blocks until no lookup is queued or running (benchmarks and tests).
  void WaitIdle();

 private:
  void Enqueue(const std::string& origin, Done done);  // requires mu_
  // Whether a site kept as having no icon is answered so at `now` (not yet
  // due to be asked again).
  bool NoneStands(CacheEntry::Time asked, std::chrono::system_clock::time_point now) const;
  // Queues a background lookup when `kept` holds an icon that is due for one.
  void RefreshIfDue(const CacheEntry& kept, std::chrono::system_clock::time_point now);
  void Work();
  void Finish(const std::string& origin, const LookupResult& found);

  Options options_;
  IconCache cache_;
  std::mutex mu_;
  std::condition_variable work_cv_;
  std::condition_variable idle_cv_;
  std::deque<std::string> queue_;                   // guarded by mu_
  std::map<std::string, std::vector<Done>> waiting_;  // queued or running; guarded by mu_
  bool stopping_ = false;                            // guarded by mu_
  std::vector<std::thread> workers_;
};

}  // namespace orvanti::site_icons

#endif  // ORVANTI_MAIN_SITE_ICONS_SERVICE_H_
