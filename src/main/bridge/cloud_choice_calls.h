// The host calls that change the cloud choice (cloud_choice.h):
//   saveCloudConfig {text}  writes the Firebase web configuration `text` to
//                           the configuration file, after the same checks the
//                           host makes at start; host/config-<problem code>
//                           (message names what is wrong) when it cannot be
//                           used, host/write-failed when it cannot be written.
//   clearCloudConfig {}     removes the configuration file (no error when it
//                           is not there): the next start is on the built-in
//                           choice.
//   stageCloudConfig {text} keeps the configuration `text` in memory for this
//                           run, after the same checks: from the next page
//                           load on, the page may reach that project's
//                           services and the choice document names it
//                           ("staged"). Nothing is written. Answers
//                           {problem: null}, or {problem: {code, field,
//                           message}} for a text that cannot be used.
//   restartApp {}           answers, then closes the window; the host starts
//                           itself again once the window is gone, so the page
//                           comes back on the choice the file now holds.
// Neither write takes effect before a restart.

#ifndef ORVANTI_MAIN_BRIDGE_CLOUD_CHOICE_CALLS_H_
#define ORVANTI_MAIN_BRIDGE_CLOUD_CHOICE_CALLS_H_

#include <functional>

#include "bridge/router.h"
#include "cloud_choice.h"

namespace orvanti::bridge {

// Adds the four methods. `server` (which outlives the router) knows where
// the choice is kept: the default file, empty when no home folder is known
// (the writes then fail). `restart` runs on the main thread after
// restartApp has answered.
void AddCloudChoiceMethods(Router& router, cloud_choice::ChoiceServer& server, std::function<void()> restart);

}  // namespace orvanti::bridge

#endif  // ORVANTI_MAIN_BRIDGE_CLOUD_CHOICE_CALLS_H_
