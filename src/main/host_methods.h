// The host calls the page makes to reach the operating system (openPath,
// showOpenDialog, readFileBytes, checkPaths, showInFileManager,
// showSaveDialog, writeFileBytes; docs/bridge-protocol.md) and change the
// cloud choice (saveCloudConfig, stageCloudConfig, clearCloudConfig,
// restartApp), put in the
// router's table with the lane each runs on.

#ifndef ORVANTI_MAIN_HOST_METHODS_H_
#define ORVANTI_MAIN_HOST_METHODS_H_

#include <functional>

#include "bridge/router.h"
#include "cloud_choice.h"
#include "shell/window_shell.h"

namespace orvanti {

// Registers the host calls on `router`. `shell` (the chooser, the room for
// large replies, the window restartApp closes) must outlive the router.
// `cloud` (the choice of this run; it too must outlive the router) is what
// the cloud choice calls change; `restart` runs on the main thread when the
// page asks to start again, just before the window closes.
void AddHostMethods(bridge::Router& router, shell::WindowShell& shell, cloud_choice::ChoiceServer& cloud,
                    std::function<void()> restart);

}  // namespace orvanti

#endif  // ORVANTI_MAIN_HOST_METHODS_H_
