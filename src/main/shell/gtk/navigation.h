// Where the web view may go: its main frame shows only pages of the app's
// own origin (the sender rule of bridge/envelope.h: scheme and exact host,
// no port, no user info), and it never opens a second window.
//
//  - GuardNavigation connects the view's policy checks: a new-window request
//    is ignored and so is a main-frame response from elsewhere; the `create`
//    signal makes no view. Sub-frames and other navigations are left to the
//    load checks and the page's own policy.
//  - KeepHome is called from the view's load-changed handler: a main-frame
//    load that starts or is redirected elsewhere is stopped before anything
//    of the other origin arrives; a commit elsewhere (reached by a path the
//    checks above did not see) loads `home` instead. It returns whether the
//    view's current address is the app's own, that is whether the caller
//    may treat the event as one of the app's pages.
//
// Threads: main thread.

#ifndef ORVANTI_MAIN_SHELL_GTK_NAVIGATION_H_
#define ORVANTI_MAIN_SHELL_GTK_NAVIGATION_H_

#include <webkit2/webkit2.h>

#include <string>

namespace orvanti::shell {

void GuardNavigation(WebKitWebView* view);

bool KeepHome(WebKitWebView* view, WebKitLoadEvent event, const std::string& home);

}  // namespace orvanti::shell

#endif  // ORVANTI_MAIN_SHELL_GTK_NAVIGATION_H_
