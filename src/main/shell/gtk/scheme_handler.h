// The app's own scheme on WebKitGTK: every request for `scheme` on a web
// context is answered by a SchemeHandler (window_shell.h). An answer becomes
// a 200 response with its body and its Content-Type, set both as the
// response's content type and as a header (without the header fetch() sees
// none); no answer makes the request fail with "not found". The scheme is
// registered as secure and CORS-enabled, never as local (workers and
// responses break).
//
// Threads: main thread. The body is moved into the response without a copy.

#ifndef ORVANTI_MAIN_SHELL_GTK_SCHEME_HANDLER_H_
#define ORVANTI_MAIN_SHELL_GTK_SCHEME_HANDLER_H_

#include <webkit2/webkit2.h>

#include <string>

#include "shell/window_shell.h"

namespace orvanti::shell {

// Serves `scheme` on `context` through `*handler`, read at each request (an
// empty handler fails every request). `handler` outlives `context`.
void ServeScheme(WebKitWebContext* context, const std::string& scheme,
                 const SchemeHandler* handler);

}  // namespace orvanti::shell

#endif  // ORVANTI_MAIN_SHELL_GTK_SCHEME_HANDLER_H_
