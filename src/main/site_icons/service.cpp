#include "site_icons/service.h"

#include <utility>

#include "site_icons/origin.h"
#include "site_icons/soup_fetcher.h"

namespace orvanti::site_icons {

SiteIcons::SiteIcons(Options options)
    : options_(std::move(options)), cache_(options_.dir) {
  if (!options_.fetcher) options_.fetcher = NewSoupFetcher();
  if (!options_.now) options_.now = [] { return std::chrono::system_clock::now(); };
  const int n = options_.workers > 0 ? options_.workers : 1;
  for (int i = 0; i < n; ++i) workers_.emplace_back([this] { Work(); });
}

SiteIcons::~SiteIcons() { Stop(); }

void SiteIcons::Stop() {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    stopping_ = true;
  }
  options_.fetcher->Stop();
  work_cv_.notify_all();
  for (auto& worker : workers_) worker.join();
  std::map<std::string, std::vector<Done>> left;
  {
    std::lock_guard lock(mu_);
    left.swap(waiting_);
  }
  for (auto& [origin, dones] : left) {
    for (auto& done : dones) done(std::nullopt);
  }
}

void SiteIcons::Get(const std::string& origin, Done done) {
  if (ParseOrigin(origin) != origin) {
    done(std::nullopt);
    return;
  }
  const auto now = options_.now();
  std::optional<CacheEntry> kept = cache_.Read(origin);
  if (kept && kept->png) {
    RefreshIfDue(*kept, now);
    done(std::move(*kept->png));
    return;
  }
  if (kept && NoneStands(kept->asked, now)) {
    done(std::nullopt);
    return;
  }
  std::unique_lock lock(mu_);
  if (stopping_) {
    lock.unlock();
    done(std::nullopt);
    return;
  }
  Enqueue(origin, std::move(done));
}

SiteIcons::State SiteIcons::StateOf(const std::string& origin) const {
  if (ParseOrigin(origin) != origin) return State::kUnknown;
  const std::optional<CacheHeader> kept = cache_.ReadHeader(origin);
  if (!kept) return State::kUnknown;
  if (kept->icon) return State::kKept;
  return NoneStands(kept->asked, options_.now()) ? State::kNone : State::kUnknown;
}

bool SiteIcons::NoneStands(CacheEntry::Time asked, std::chrono::system_clock::time_point now) const {
  return now - asked < options_.retry_after;
}

std::optional<std::string> SiteIcons::Kept(const std::string& origin) {
  if (ParseOrigin(origin) != origin) return std::nullopt;
  std::optional<CacheEntry> kept = cache_.Read(origin);
  if (!kept || !kept->png) return std::nullopt;
  RefreshIfDue(*kept, options_.now());
  return std::move(kept->png);
}

void SiteIcons::RefreshIfDue(const CacheEntry& kept, std::chrono::system_clock::time_point now) {
  const bool stale = now - kept.fetched >= options_.refresh_after;
  const bool asked_lately = now - kept.asked < options_.retry_after;
  if (!stale || asked_lately) return;
  std::lock_guard lock(mu_);
  Enqueue(kept.origin, nullptr);
}

void SiteIcons::Enqueue(const std::string& origin, Done done) {
  if (stopping_) {
    if (done) done(std::nullopt);
    return;
  }
  auto [it, added] = waiting_.try_emplace(origin);
  if (done) it->second.push_back(std::move(done));
  if (added) {
    queue_.push_back(origin);
    work_cv_.notify_one();
  }
}

void SiteIcons::Work() {
  for (;;) {
    std::string origin;
    {
      std::unique_lock lock(mu_);
      work_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      origin = std::move(queue_.front());
      queue_.pop_front();
    }
    const LookupResult found = FindIcon(*options_.fetcher, origin, options_.lookup);
    Finish(origin, found);
  }
}

void SiteIcons::Finish(const std::string& origin, const LookupResult& found) {
  const auto now = options_.now();
  std::optional<CacheEntry> kept = cache_.Read(origin);
  std::optional<std::string> answer;
  if (found.icon) {
    CacheEntry entry{origin, found.icon->png, now, now};
    cache_.Write(entry);
    answer = found.icon->png;
  } else {
    if (kept && kept->png) answer = kept->png;  // the kept one stays
    if (!found.unreachable) {
      CacheEntry entry = kept ? *kept : CacheEntry{origin, std::nullopt, {}, {}};
      entry.asked = now;
      cache_.Write(entry);
    }
  }
  std::vector<Done> dones;
  {
    std::lock_guard lock(mu_);
    auto it = waiting_.find(origin);
    if (it != waiting_.end()) {
      dones = std::move(it->second);
      waiting_.erase(it);
    }
  }
  for (auto& done : dones) done(answer);
  std::lock_guard lock(mu_);
  if (waiting_.empty()) idle_cv_.notify_all();
}

void SiteIcons::WaitIdle() {
  std::unique_lock lock(mu_);
  idle_cv_.wait(lock, [this] { return waiting_.empty(); });
}

}  // namespace orvanti::site_icons
