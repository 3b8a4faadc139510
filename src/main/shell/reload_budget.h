// How often the web view may be reloaded after its process ended: at most
// `max_reloads` within any span of `window`. The shell asks at every end of
// the web process; once the budget is spent it gives up instead of reloading
// a page that keeps crashing its process. Pure bookkeeping, no clock of its
// own: the caller passes the time. Copyable.

#ifndef ORVANTI_MAIN_SHELL_RELOAD_BUDGET_H_
#define ORVANTI_MAIN_SHELL_RELOAD_BUDGET_H_

#include <chrono>
#include <deque>

namespace orvanti::shell {

class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  ReloadBudget(int max_reloads, Clock::duration window);

  // The web process ended at `now` (times never go back). True, and the
  // reload is counted, when fewer than `max_reloads` reloads were counted in
  // (now - window, now]; false when the budget is spent.
  bool TryReload(Clock::time_point now);

 private:
  int max_reloads_;
  Clock::duration window_;
  std::deque<Clock::time_point> reloads_;  // the counted reloads inside the window, oldest first
};

}  // namespace orvanti::shell

#endif  // ORVANTI_MAIN_SHELL_RELOAD_BUDGET_H_
