// The host-call bridge between the page and the shell, on WebKitGTK
// (docs/bridge-protocol.md, "In the app").
//
// The bridge script runs in a script world of its own, injected into the top
// frame of the app's own pages only, so neither the page's scripts nor any
// sub-frame can reach the message handlers. The page talks to it with DOM
// events on its document; the event names and the handlers' names are
// written once, here, and handed to the script. On top of that, every
// message is checked against what WebKit says the main frame shows, never
// what the page claims: anything else is answered with an error.
//
// A call's text goes to the call handler; its reply settles the page's
// promise on the main thread. Large replies: WebKit copies a reply several
// times on its way to the web process (the JavaScript string, its serialised
// form, the message buffer, the shared memory it is sent through), so a reply
// text over kPartBytes is not handed over whole. The bridge keeps the text
// and answers the call with {handle, parts}; the script fetches the parts in
// order through the second handler, joins them and dispatches the whole text
// as the reply. A kept text goes once its last part was fetched, or at the
// next document (ForgetKept) or the end of the loop (Stop).
//
// Reply room: every reply text counts from the moment the router hands it
// over until it is freed (on any thread): WaitForReplyRoom waits for that
// count (window_shell.h).
//
// Threads: constructed on the main thread, which owns every
// WebKitScriptMessageReply and JSCContext a call holds; the reply callbacks
// given to the call handler and WaitForReplyRoom may be called on any
// thread; everything else on the main thread. Non-copyable.

#ifndef ORVANTI_MAIN_SHELL_GTK_PAGE_BRIDGE_H_
#define ORVANTI_MAIN_SHELL_GTK_PAGE_BRIDGE_H_

#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/window_shell.h"

namespace orvanti::shell {

// The window event that tells the page to open its search line.
inline constexpr char kSearchEvent[] = "orvanti:search";

class PageBridge {
 public:
  // Replies longer than this go to the page in parts of at most this length.
  static constexpr size_t kPartBytes = size_t{4} << 20;

  // `post_to_main` runs a task on the main thread (any thread may call it);
  // `current_uri` tells what the main frame shows now (main thread). Both
  // outlive the bridge.
  PageBridge(std::function<void(std::function<void()>)> post_to_main,
             std::function<std::string()> current_uri);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Where calls go. Before Install.
  void SetCallHandler(CallHandler handler) { call_handler_ = std::move(handler); }

  // Registers both handlers in the bridge's world on `content` and adds the
  // bridge script for the top-frame documents under `origin`. Nullopt, or the
  // cause when a handler could not be registered.
  std::optional<std::string> Install(WebKitUserContentManager* content, const std::string& origin);

  // Delivers an event envelope's text to `view`'s page, if it is the app's
  // own (view may be null: nothing happens).
  void SendEvent(WebKitWebView* view, const std::string& text);

  // Dispatches an event without detail named `name` on `view`'s page's
  // window, if the page is the app's own (view may be null: nothing happens).
  void DispatchWindowEvent(WebKitWebView* view, const std::string& name);

  // A new document: the parts of the previous document's replies go.
  void ForgetKept() { kept_.clear(); }

  // See WindowShell::WaitForReplyRoom.
  bool WaitForReplyRoom(size_t bytes, std::chrono::milliseconds most);

  // The loop has ended: kept replies go, and every wait for room returns
  // now and later.
  void Stop();

 private:
  // The bytes of one reply text the bridge holds; counted while it lives.
  class Held {
   public:
    Held(PageBridge* bridge, size_t bytes);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    PageBridge* bridge_;
    size_t bytes_;
  };
  // A reply text kept for the script to fetch in parts. Main thread.
  struct KeptReply {
    std::string text;
    std::shared_ptr<Held> held;
    std::vector<size_t> ends;  // where each part ends: at most kPartBytes long, never inside a character
    size_t next = 0;           // the part to be fetched next
  };
  struct Pending;

  bool RefuseOtherSenders(WebKitScriptMessageReply* reply) const;
  void Settle(Pending& pending, std::string& reply_text, std::shared_ptr<Held>& held);
  static gboolean OnCall(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer self);
  static gboolean OnPart(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer self);

  const std::function<void(std::function<void()>)> post_to_main_;
  const std::function<std::string()> current_uri_;
  const std::thread::id main_thread_ = std::this_thread::get_id();
  CallHandler call_handler_;

  // Main thread only: large replies being fetched, by handle.
  std::map<uint64_t, KeptReply> kept_;
  uint64_t next_handle_ = 1;

  std::mutex held_mu_;
  std::condition_variable held_cv_;
  size_t held_bytes_ = 0;
  bool held_stopping_ = false;
};

}  // namespace orvanti::shell

#endif  // ORVANTI_MAIN_SHELL_GTK_PAGE_BRIDGE_H_
