// showSaveDialog and writeFileBytes: the page saves a file only where the
// user has just said so. showSaveDialog shows the native save chooser and
// answers the chosen path (or null); that answer allows exactly one
// writeFileBytes to exactly that path, from the same page load. Any other
// write is refused with host/not-allowed. The write itself is ReplaceFile's
// (file_writes.h): all of it or nothing.
//
// Threads: showSaveDialog runs on the main thread (the chooser's),
// writeFileBytes on a worker; the grant between them is locked.

#ifndef ORVANTI_MAIN_BRIDGE_SAVE_CALLS_H_
#define ORVANTI_MAIN_BRIDGE_SAVE_CALLS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/file_writes.h"
#include "bridge/host_calls.h"
#include "bridge/router.h"

namespace orvanti::bridge {

// Largest file writeFileBytes takes: its base64 text and the rest of the
// call must fit in one envelope (kMaxEnvelopeBytes).
inline constexpr size_t kMaxWriteBytes = size_t{20} << 20;

// showSaveDialog's options (args.options, optional): `suggested_name`, a
// bare file name the chooser starts with ("" when none); `extensions`, the
// files shown, as showOpenDialog's filters give them.
struct SaveDialogOptions {
  std::string suggested_name;
  std::vector<std::string> extensions;
};
HostResult<SaveDialogOptions> ParseSaveDialogOptions(const nlohmann::json& args);

// The one path a page may write next: each answer of the save chooser
// replaces it (a cancel leaves none), and a write uses it up.
class SaveGrant {
 public:
  void Answer(uint64_t page, std::optional<std::string> path);
  // True, once, for the path of the last answer to the same page.
  bool Take(uint64_t page, const std::string& path);

 private:
  std::mutex mu_;
  std::optional<std::string> path_;
  uint64_t page_ = 0;
};

// Shows the native save chooser; `done` gets the absolute path chosen or
// nullopt. Main thread.
using SaveChooser = std::function<void(SaveDialogOptions options,
                                       std::function<void(std::optional<std::string>)> done)>;

// Adds showSaveDialog (inline, through `chooser`) and writeFileBytes (on a
// worker, through `ops`) to `router`. `ops` must outlive the router.
void AddSaveCalls(Router& router, SaveChooser chooser, const FileOps& ops = SystemFileOps());

}  // namespace orvanti::bridge

#endif  // ORVANTI_MAIN_BRIDGE_SAVE_CALLS_H_
