// The host calls that change the cloud choice (cloud_choice.h):
//   saveCloudConfig {text}  writes the Firebase web configuration `text` to
//                           the configuration file, after the same checks the
//                           host makes at start; host/config-<problem code>
//                           (message names what is wrong) when it cannot be
//                           used, host/write-failed when it cannot be written.
//   clearCloudConfig {}     removes the configuration file (no error when it
//                           is not there): the next start is on the built-in
//                           choice.
//   restartApp {}           answers, then closes the window; the host starts
//                           itself again once the window is gone, so the page
//                           comes back on the choice the file now holds.
// Neither write takes effect before a restart.

#ifndef ORVANTI_MAIN_BRIDGE_CLOUD_CHOICE_CALLS_H_
#define ORVANTI_MAIN_BRIDGE_CLOUD_CHOICE_CALLS_H_

#include <filesystem>
#include <functional>

#include "bridge/router.h"

namespace orvanti::bridge {

// Adds the three methods. `config_file` is where the choice is kept (the
// default file; empty when no home folder is known: the writes then fail).
// `restart` runs on the main thread after restartApp has answered.
void AddCloudChoiceMethods(Router& router, std::filesystem::path config_file, std::function<void()> restart);

}  // namespace orvanti::bridge

#endif  // ORVANTI_MAIN_BRIDGE_CLOUD_CHOICE_CALLS_H_
