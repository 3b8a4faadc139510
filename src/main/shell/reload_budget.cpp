/*
 * Limits reloads by a sliding window of past reload times, dropping expired ones before counting.
 */
#include "shell/reload_budget.h"

namespace orvanti::shell {

ReloadBudget::ReloadBudget(int max_reloads, Clock::duration window)
    : max_reloads_(max_reloads < 0 ? 0 : max_reloads), window_(window) {}

bool ReloadBudget::TryReload(Clock::time_point now) {
  while (!reloads_.empty() && now - reloads_.front() >= window_) reloads_.pop_front();
  // Returns before recording, so refused attempts never prolong the wait.
  if (static_cast<int>(reloads_.size()) >= max_reloads_) return false;
  reloads_.push_back(now);
  return true;
}

}  // namespace orvanti::shell
