/*
 * Keeps a mutex-guarded set of the variable names Set added, so that exactly these can be left out
 * of a launched program's environment or removed from this one.
 */
#include "bridge/child_environment.h"

#include <mutex>
#include <set>
#include <string>

namespace orvanti::child_environment {
namespace {

std::mutex& Mu() {
  static std::mutex mu;
  return mu;
}

// The names Set added; guarded by Mu().
std::set<std::string>& Added() {
  static std::set<std::string> added;
  return added;
}

}  // namespace

bool Set(const char* name, const char* value) {
  std::lock_guard<std::mutex> lock(Mu());
  if (g_getenv(name) != nullptr || !g_setenv(name, value, FALSE)) return false;
  // Recorded after g_setenv succeeded, so a variable that existed before is never unset by
  // TakeOut.
  Added().insert(name);
  return true;
}

GAppLaunchContext* NewLaunchContext() {
  GAppLaunchContext* context = g_app_launch_context_new();
  std::lock_guard<std::mutex> lock(Mu());
  for (const std::string& name : Added()) g_app_launch_context_unsetenv(context, name.c_str());
  return context;
}

void TakeOut() {
  std::lock_guard<std::mutex> lock(Mu());
  for (const std::string& name : Added()) g_unsetenv(name.c_str());
  Added().clear();
}

}  // namespace orvanti::child_environment
