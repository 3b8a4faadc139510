// The host calls the page makes to reach the operating system (openPath,
// showOpenDialog, readFileBytes, checkPaths, showInFileManager,
// showSaveDialog, writeFileBytes; docs/bridge-protocol.md), put in the
// router's table with the lane each runs on.

#ifndef ORVANTI_MAIN_HOST_METHODS_H_
#define ORVANTI_MAIN_HOST_METHODS_H_

#include "bridge/router.h"
#include "shell/window_shell.h"

namespace orvanti {

// Registers the host calls on `router`. `shell` (the chooser, the room for
// large replies) must outlive the router.
void AddHostMethods(bridge::Router& router, shell::WindowShell& shell);

}  // namespace orvanti

#endif  // ORVANTI_MAIN_HOST_METHODS_H_
