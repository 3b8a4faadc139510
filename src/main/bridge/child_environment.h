// Settings the app puts in its own environment for itself and its web
// processes only (the engine starts those with the app's environment). The
// programs the app opens, and the app when it starts itself again, get the
// environment the app was started with instead.
//
// Threads: any. Changing the environment is not safe while another thread
// reads it, so Set and TakeOut run on the main thread at moments when the
// others are idle: before the window opens, and just before an exec.

#ifndef ORVANTI_MAIN_BRIDGE_CHILD_ENVIRONMENT_H_
#define ORVANTI_MAIN_BRIDGE_CHILD_ENVIRONMENT_H_

#include <gio/gio.h>

namespace orvanti::child_environment {

// Sets `name` to `value` for this program unless the variable is set
// already (a setting of the user's own stays as it is). True when it set it.
bool Set(const char* name, const char* value);

// A launch context for a program the app opens: what Set added is left out
// of its environment. The caller unrefs it.
GAppLaunchContext* NewLaunchContext();

// Takes what Set added out of this program's environment again (before the
// program replaces itself with a new start of itself).
void TakeOut();

}  // namespace orvanti::child_environment

#endif  // ORVANTI_MAIN_BRIDGE_CHILD_ENVIRONMENT_H_
