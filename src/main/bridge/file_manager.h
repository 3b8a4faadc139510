// showInFileManager: shows a file or folder selected in the desktop's file
// manager, through the file-manager interface on the session bus
// (org.freedesktop.FileManager1.ShowItems). When no such service answers, or
// there is no session bus, the folder that holds the item is opened with
// the default handler instead.
//
// Threads: any but the main thread (it waits for the bus and the handler).

#ifndef ORVANTI_MAIN_BRIDGE_FILE_MANAGER_H_
#define ORVANTI_MAIN_BRIDGE_FILE_MANAGER_H_

#include <chrono>
#include <optional>
#include <string_view>

#include "bridge/host_calls.h"

namespace orvanti::bridge {

// How long the file manager may take to answer ShowItems (it may be started
// for the call) before the parent folder is opened instead.
inline constexpr std::chrono::milliseconds kShowItemsTimeout{10000};

// `text`: an absolute path or one beginning with "~/" (LocalPath's rule and
// errors). host/not-found when nothing is there; host/open-failed when
// neither the file manager nor the default handler took it.
std::optional<HostError> ShowInFileManager(std::string_view text);

}  // namespace orvanti::bridge

#endif  // ORVANTI_MAIN_BRIDGE_FILE_MANAGER_H_
