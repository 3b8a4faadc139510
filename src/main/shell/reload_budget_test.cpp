#include "shell/reload_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanti::shell {
namespace {

using namespace std::chrono_literals;

TEST(HostReloadBudget, AllowsThreeReloadsInAnySixtySecondsThenGivesUp) {
  struct Case {
    std::string name;
    std::vector<int> seconds;   // when the web process ended, from a start time
    std::vector<bool> reloads;  // what the budget answered each time
  };
  const std::vector<Case> cases = {
      {"a single crash reloads", {0}, {true}},
      {"the fourth crash within a minute gives up", {0, 1, 2, 3}, {true, true, true, false}},
      {"crashes spread over minutes keep reloading", {0, 30, 60, 90, 120, 150}, {true, true, true, true, true, true}},
      // 0, 20, 40 counted; at 59 all three are inside the window; at 60 the
      // first has left it.
      {"the window slides", {0, 20, 40, 59}, {true, true, true, false}},
      {"a reload leaves the window exactly 60 s later", {0, 20, 40, 60}, {true, true, true, true}},
      // A refusal is not counted: once the oldest reloads age out, reloading
      // is possible again.
      {"a refusal does not count", {0, 1, 2, 3, 61, 62}, {true, true, true, false, true, true}},
  };
  for (const auto& c : cases) {
    ReloadBudget budget(3, 60s);
    const auto start = ReloadBudget::Clock::time_point{} + 1000s;
    std::vector<bool> got;
    for (int s : c.seconds) got.push_back(budget.TryReload(start + std::chrono::seconds(s)));
    EXPECT_EQ(got, c.reloads) << c.name;
  }
}

TEST(HostReloadBudget, NoBudgetNeverReloads) {
  ReloadBudget budget(0, 60s);
  EXPECT_FALSE(budget.TryReload(ReloadBudget::Clock::time_point{} + 5s));
}

}  // namespace
}  // namespace orvanti::shell
