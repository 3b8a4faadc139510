// What the host needs from a window toolkit, with no platform types: install
// a menu, create the one window from its description, answer the app's own
// scheme, carry host calls between the page and the router, run the loop.
// gtk/ is the Linux backend (GTK 3 + WebKitGTK 4.1).
//
// Threads: every method is called on the main thread, except PostToMain and
// the reply callbacks handed to the call handler, which may be called from
// any thread. The main thread owns every toolkit and web view object: tasks
// and reply callbacks that carry such references release them only there.

#ifndef ORVANTI_MAIN_SHELL_WINDOW_SHELL_H_
#define ORVANTI_MAIN_SHELL_WINDOW_SHELL_H_

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_config.h"
#include "menu.h"

namespace orvanti::shell {

// One answer of the app's own scheme.
struct SchemeAnswer {
  std::string body;
  std::string content_type;  // sent as the Content-Type header
};
// Answers a request for `uri`; nullopt makes the request fail. Main thread.
using SchemeHandler = std::function<std::optional<SchemeAnswer>(std::string_view uri)>;

// Receives the text of one host call from the page's main frame (the shell
// has already checked the sender). `reply` must be called exactly once, from
// any thread, with the reply envelope's text.
using CallHandler =
    std::function<void(std::string text, std::function<void(std::string reply_text)> reply)>;

enum class Acceleration { kDefault, kNever, kAlways };

struct ShellOptions {
  std::filesystem::path data_dir;  // web view storage in webview/, caches in cache/
  bool automation = false;         // accept a WebDriver session
  Acceleration acceleration = Acceleration::kNever;
  // For the benchmarks, once the first document has loaded and two frames
  // were drawn: exit with status 0 at once (cold start), or write the line
  // "orvanti: drawn" to standard output and keep running (memory). With
  // `report_drawn` the window also writes "orvanti: focused" whenever it
  // gets the keyboard focus after Present.
  bool exit_when_drawn = false;
  bool report_drawn = false;
};

// What the chooser offers: files with one of `extensions` (any letter case;
// empty means every file), or folders.
struct OpenDialogRequest {
  std::vector<std::string> extensions;
  bool directory = false;
};

// What the save chooser starts with: a file name (may be empty) and the
// files it lists (`extensions` as in OpenDialogRequest).
struct SaveDialogRequest {
  std::string suggested_name;
  std::vector<std::string> extensions;
};

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // Replace the shell's default menu. Before Run.
  virtual void SetMenu(menu::Menu menu) = 0;
  // Serve the scheme of the app's origin (kAppScheme of kAppOrigin). Before Run.
  virtual void SetSchemeHandler(std::string scheme, SchemeHandler handler) = 0;
  // Where host calls go. Before Run.
  virtual void SetCallHandler(CallHandler handler) = 0;
  // Called on the main thread whenever the main frame commits a new
  // document (before any call of that document arrives). Before Run.
  virtual void SetPageHandler(std::function<void()> handler) = 0;

  // Thread-safe: runs `task` on the main thread soon. Tasks posted after the
  // loop ended wait for Shutdown, which runs them; tasks posted after
  // Shutdown are dropped (destroyed unrun, on the posting thread).
  virtual void PostToMain(std::function<void()> task) = 0;
  // Thread-safe, never on the main thread: blocks until the reply texts the
  // shell holds on their way to the page (waiting for the main thread, or
  // being handed over in parts) take at most `bytes` in all, the shell stops
  // taking replies, or `most` has passed. A caller about to make a large
  // reply uses it so that such replies follow each other instead of adding
  // up. Returns false when it gave up after `most`.
  virtual bool WaitForReplyRoom(size_t bytes, std::chrono::milliseconds most) = 0;
  // Delivers an event envelope's text to the current page. Main thread.
  virtual void SendEvent(const std::string& text) = 0;
  // Brings the window to the front and gives the page the keyboard focus.
  // `startup_id` is the startup notification id or activation token of the
  // start that asked (may be empty). Main thread; nothing before Run.
  virtual void Present(const std::string& startup_id) = 0;
  // Tells the page to open its search line (the event of
  // docs/bridge-protocol.md): at once when its document has loaded, else
  // once it has. Main thread; before Run too.
  virtual void RequestSearch() = 0;
  // Opens the native chooser, modal to the window, without blocking the
  // loop; `done` gets the absolute path or nullopt (cancelled). Main thread.
  virtual void ShowOpenDialog(OpenDialogRequest request,
                              std::function<void(std::optional<std::string>)> done) = 0;
  // Opens the native save chooser the same way; it asks before replacing a
  // file. `done` gets the absolute path or nullopt. Main thread.
  virtual void ShowSaveDialog(SaveDialogRequest request,
                              std::function<void(std::optional<std::string>)> done) = 0;

  // Creates the window from `config`'s main window description and runs the
  // event loop until the window is closed. Returns nullopt then, or the
  // cause when the shell cannot start (no display, no web view).
  virtual std::optional<std::string> Run(const HostConfig& config, const ShellOptions& options) = 0;

  // After Run, once every thread that posts to the main thread has stopped
  // (the router and the backend connection are gone): runs what is queued,
  // including what those tasks post, on the main thread, then refuses
  // further tasks. Replies still waiting thereby release their web view
  // references on the main thread.
  virtual void Shutdown() = 0;
};

// The platform's backend.
std::unique_ptr<WindowShell> CreateWindowShell();

}  // namespace orvanti::shell

#endif  // ORVANTI_MAIN_SHELL_WINDOW_SHELL_H_
