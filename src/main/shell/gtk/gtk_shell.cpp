// The GTK 3 + WebKitGTK 4.1 backend of the window shell.
//
// Host calls: the bridge script below runs in its own script world
// (kWorldName), injected into the top frame only, so neither the page's own
// scripts nor any sub-frame can reach the message handler. The page talks to
// it with DOM events on its document (docs/bridge-protocol.md). On top of
// that, every message is checked against the web view's current address.
//
// Large replies: WebKit copies a reply several times on its way to the web
// process (the JavaScript string, its serialised form, the message buffer,
// the shared memory it is sent through), so a reply text over kPartBytes is
// not handed over whole. The shell keeps the text and answers the call with
// {handle, parts}; the bridge script fetches the parts in order through the
// second handler (kPartHandlerName), joins them and dispatches the whole
// text as the reply, as for any other call. A kept text goes once its last
// part was fetched or its page is gone.
//
// Main-thread hop: PostToMain puts tasks on a MainQueue (main_queue.h) whose
// wake is a g_idle_add on the GLib main loop. After the loop has ended the
// queue keeps taking tasks until Shutdown drains it on the main thread, so a
// reply finished by a worker at exit still releases its WebKit/JSC
// references there.
//
// Threads: the main thread (the one that created the shell) owns the window,
// the web view, its context and every WebKitScriptMessageReply/JSCContext a
// call holds. Workers only ever touch the queue.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/envelope.h"
#include "bridge/host_calls.h"
#include "shell/main_queue.h"
#include "shell/reload_budget.h"
#include "shell/window_shell.h"

namespace orvanti::shell {
namespace {

constexpr char kWorldName[] = "orvanti-bridge";
constexpr char kHandlerName[] = "orvanti";
constexpr char kPartHandlerName[] = "orvantiPart";
// Replies longer than this go to the page in parts of at most this length.
constexpr size_t kPartBytes = size_t{4} << 20;
// After the first load the web process is restarted by a reload at most this
// often; one more end within the window closes the program with an error.
constexpr int kMaxReloads = 3;
constexpr std::chrono::seconds kReloadWindow{60};

// The bridge's side of the DOM-event protocol. It keeps no state of its own:
// each call's promise settles exactly once, with the host's reply text (a
// large one joined from its parts), a host/refused reply when the host
// rejected the message, or host/internal when a part could not be fetched.
constexpr char kBridgeScript[] = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.orvanti;
  const part = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.orvantiPart;
  const reply = (text) =>
      document.dispatchEvent(new CustomEvent('orvanti-host-reply', {detail: text}));
  const idOf = (text) => {
    try {
      const r = JSON.parse(text);
      return r && Number.isInteger(r.id) ? r.id : null;
    } catch (e) {
      return null;
    }
  };
  // A large reply comes as {handle, parts}: its parts are fetched in order,
  // a few asked ahead so that the host prepares one while the last one
  // travels, then joined into the reply text.
  const ahead = 3;
  const whole = async (value) => {
    if (typeof value === 'string') return value;
    if (!value || !Number.isInteger(value.handle) || !Number.isInteger(value.parts)) return String(value);
    const ask = (index) => {
      const asked = part.postMessage({handle: value.handle, index});
      asked.catch(() => {});  // a failure is seen where the part is awaited
      return asked;
    };
    const asked = [];
    for (let i = 0; i < Math.min(ahead, value.parts); i++) asked.push(ask(i));
    const parts = [];
    for (let i = 0; i < value.parts; i++) {
      parts.push(await asked[i]);
      asked[i] = null;
      if (i + ahead < value.parts) asked.push(ask(i + ahead));
    }
    return parts.join('');
  };
  document.addEventListener('orvanti-host-call', (event) => {
    // Cancelling the event tells the page that a host took the call.
    event.preventDefault();
    const text = typeof event.detail === 'string' ? event.detail : String(event.detail);
    let sent;
    try {
      sent = handler.postMessage(text);
    } catch (e) {
      sent = Promise.reject(e);
    }
    const failed = (code) => (error) => reply(JSON.stringify({
      id: idOf(text),
      ok: false,
      error: {code, message: String((error && error.message) || error)},
    }));
    Promise.resolve(sent).then((value) => whole(value).then(reply, failed('host/internal')),
                               failed('host/refused'));
  });
  window.__orvantiHostEvent = (text) =>
      document.dispatchEvent(new CustomEvent('orvanti-host-event', {detail: text}));
})();)JS";

// Owns one GObject reference.
template <typename T>
class GRef {
 public:
  GRef() = default;
  explicit GRef(T* p) : p_(p) {}  // adopts
  ~GRef() { reset(); }
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  void reset(T* p = nullptr) {
    if (p_ != nullptr) g_object_unref(p_);
    p_ = p;
  }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

class GtkShell final : public WindowShell {
 public:
  GtkShell() = default;
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  void SetMenu(menu::Menu m) override { menu_ = std::move(m); }
  void SetSchemeHandler(std::string scheme, SchemeHandler handler) override {
    scheme_ = std::move(scheme);
    scheme_handler_ = std::move(handler);
  }
  void SetCallHandler(CallHandler handler) override { call_handler_ = std::move(handler); }
  void SetPageHandler(std::function<void()> handler) override { page_handler_ = std::move(handler); }
  void PostToMain(std::function<void()> task) override;
  bool WaitForReplyRoom(size_t bytes, std::chrono::milliseconds most) override;
  void SendEvent(const std::string& text) override;
  void ShowOpenDialog(OpenDialogRequest request,
                      std::function<void(std::optional<std::string>)> done) override;
  std::optional<std::string> Run(const HostConfig& config, const ShellOptions& options) override;
  void Shutdown() override;

 private:
  std::optional<std::string> CreateWindow(const HostConfig& config, const ShellOptions& options);
  GtkWidget* BuildMenuBar(GtkAccelGroup* accel);
  void CloseWindow();
  void CloseWindowSoon();
  std::string CurrentUri() const;
  bool RefuseOtherSenders(WebKitScriptMessageReply* reply) const;

  static void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static gboolean OnScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static gboolean OnPartMessage(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer self);

  // The bytes of one reply text the shell holds, counted from the moment the
  // router hands the text over until it is freed (on any thread).
  class Held {
   public:
    Held(GtkShell* shell, size_t bytes);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    GtkShell* shell_;
    size_t bytes_;
  };
  // A reply text kept for the bridge script to fetch in parts. Main thread.
  struct KeptReply {
    std::string text;
    std::shared_ptr<Held> held;
    std::vector<size_t> ends;  // where each part ends: at most kPartBytes long, never inside a character
    size_t next = 0;           // the part to be fetched next
  };
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void OnViewClose(WebKitWebView*, gpointer self);
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self);
  static WebKitWebView* OnAutomationCreateView(WebKitAutomationSession*, gpointer self);
  static void OnDestroy(GtkWidget*, gpointer self);

  menu::Menu menu_;
  std::string scheme_;
  SchemeHandler scheme_handler_;
  CallHandler call_handler_;
  std::function<void()> page_handler_;

  std::string origin_;  // e.g. "orvanti://localhost"
  std::string product_;
  std::string version_;
  ShellOptions options_;

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GRef<WebKitWebContext> context_;
  GRef<WebKitWebsiteDataManager> data_manager_;
  ReloadBudget reload_budget_{kMaxReloads, kReloadWindow};
  bool first_load_done_ = false;
  bool loop_running_ = false;
  std::optional<std::string> fatal_;

  const std::thread::id main_thread_ = std::this_thread::get_id();

  // Main thread only: large replies being fetched, by handle.
  std::map<uint64_t, KeptReply> kept_;
  uint64_t next_handle_ = 1;

  std::mutex held_mu_;
  std::condition_variable held_cv_;
  size_t held_bytes_ = 0;
  bool held_stopping_ = false;

  // Destroyed first: dropped tasks may still hold reply texts counted above.
  MainQueue queue_{[this] {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
          static_cast<GtkShell*>(self)->queue_.Drain();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }};
};

GtkShell::~GtkShell() {
  kept_.clear();
  {
    std::lock_guard<std::mutex> lock(held_mu_);
    held_stopping_ = true;
  }
  held_cv_.notify_all();
}

GtkShell::Held::Held(GtkShell* shell, size_t bytes) : shell_(shell), bytes_(bytes) {
  std::lock_guard<std::mutex> lock(shell_->held_mu_);
  shell_->held_bytes_ += bytes_;
}

GtkShell::Held::~Held() {
  {
    std::lock_guard<std::mutex> lock(shell_->held_mu_);
    shell_->held_bytes_ -= bytes_;
  }
  shell_->held_cv_.notify_all();
}

bool GtkShell::WaitForReplyRoom(size_t bytes, std::chrono::milliseconds most) {
  std::unique_lock<std::mutex> lock(held_mu_);
  return held_cv_.wait_for(lock, most, [&] { return held_stopping_ || held_bytes_ <= bytes; });
}

void GtkShell::PostToMain(std::function<void()> task) { queue_.Post(std::move(task)); }

void GtkShell::Shutdown() { queue_.Close(); }

std::string GtkShell::CurrentUri() const {
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  return uri != nullptr ? uri : "";
}

void GtkShell::SendEvent(const std::string& text) {
  if (view_ == nullptr || !bridge::SenderAllowed(true, CurrentUri())) return;
  std::string script = "window.__orvantiHostEvent && window.__orvantiHostEvent(" +
                       nlohmann::json(text).dump(-1, ' ', false,
                                                 nlohmann::json::error_handler_t::replace) +
                       ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      kWorldName, nullptr, nullptr, nullptr, nullptr);
}

// --- scheme ----------------------------------------------------------------

void GtkShell::OnSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<SchemeAnswer> answer;
  if (self->scheme_handler_ && uri != nullptr) answer = self->scheme_handler_(uri);
  if (!answer) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Nothing to serve at %s",
                                uri != nullptr ? uri : "(no address)");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(answer->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer->content_type.c_str());
  soup_message_headers_append(headers, "Content-Length",
                              std::to_string(g_bytes_get_size(bytes)).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// --- host calls -------------------------------------------------------------

// Only the top frame of our world has the handlers; the address is what
// WebKit says the main frame shows, never what the page claims. False (the
// message answered with an error) for anything but the app's own page.
bool GtkShell::RefuseOtherSenders(WebKitScriptMessageReply* reply) const {
  if (bridge::SenderAllowed(true, CurrentUri())) return true;
  webkit_script_message_reply_return_error_message(reply,
                                                   "Host calls are only answered for the app's own pages.");
  return false;
}

gboolean GtkShell::OnScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                   WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (!self->RefuseOtherSenders(reply)) return TRUE;
  if (!self->call_handler_ || !jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "The call must be JSON text.");
    return TRUE;
  }
  char* raw = jsc_value_to_string(value);
  std::string text = raw != nullptr ? raw : "";
  g_free(raw);

  // The holder settles the page's promise on the main thread, which owns
  // both references. The reply callback moves its reference on to the
  // main-thread task (the router may destroy the callback itself on a
  // worker). Should a holder still die on another thread (a task refused
  // after Shutdown), its references go to the main context to be released
  // there, or are leaked at exit; never released off the main thread.
  // Built in place: a copy would release the references twice.
  struct Pending {
    Pending(WebKitScriptMessageReply* r, JSCContext* c, std::thread::id main)
        : reply(webkit_script_message_reply_ref(r)), ctx(JSC_CONTEXT(g_object_ref(c))), main_thread(main) {}
    ~Pending() {
      if (std::this_thread::get_id() == main_thread) {
        Release(reply, ctx);
        return;
      }
      std::fputs("orvanti: a host-call reply outlived the main loop\n", stderr);
      auto* refs = new std::pair<WebKitScriptMessageReply*, JSCContext*>(reply, ctx);
      g_idle_add(+[](gpointer p) -> gboolean {
        auto* r = static_cast<std::pair<WebKitScriptMessageReply*, JSCContext*>*>(p);
        Release(r->first, r->second);
        delete r;
        return G_SOURCE_REMOVE;
      }, refs);
    }
    static void Release(WebKitScriptMessageReply* r, JSCContext* c) {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    WebKitScriptMessageReply* reply;
    JSCContext* ctx;
    std::thread::id main_thread;
  };
  auto pending = std::make_shared<Pending>(reply, jsc_value_get_context(value), self->main_thread_);
  self->call_handler_(std::move(text), [self, pending = std::move(pending)](std::string reply_text) mutable {
    if (!pending) return;  // settled already
    auto held = std::make_shared<Held>(self, reply_text.size());
    self->PostToMain([self, p = std::move(pending), reply_text = std::move(reply_text),
                      held = std::move(held)]() mutable {
      JSCValue* v = nullptr;
      if (reply_text.size() <= kPartBytes) {
        v = jsc_value_new_string(p->ctx, reply_text.c_str());
        std::string().swap(reply_text);  // before WebKit makes its copies
      } else {
        const uint64_t handle = self->next_handle_++;
        KeptReply kept{std::move(reply_text), std::move(held), {}, 0};
        kept.ends = bridge::PartEnds(kept.text, kPartBytes);
        const size_t parts = kept.ends.size();
        self->kept_[handle] = std::move(kept);
        v = jsc_value_new_object(p->ctx, nullptr, nullptr);
        JSCValue* h = jsc_value_new_number(p->ctx, static_cast<double>(handle));
        JSCValue* n = jsc_value_new_number(p->ctx, static_cast<double>(parts));
        jsc_value_object_set_property(v, "handle", h);
        jsc_value_object_set_property(v, "parts", n);
        g_object_unref(h);
        g_object_unref(n);
      }
      webkit_script_message_reply_return_value(p->reply, v);
      g_object_unref(v);
    });
  });
  return TRUE;
}

// {handle, index}: part `index` of a kept reply. Parts are handed out in
// order, each once; the text goes with its last part.
gboolean GtkShell::OnPartMessage(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (!self->RefuseOtherSenders(reply)) return TRUE;
  auto number = [value](const char* name) -> double {
    if (!jsc_value_is_object(value)) return -1;
    JSCValue* member = jsc_value_object_get_property(value, name);
    const double n = jsc_value_is_number(member) ? jsc_value_to_double(member) : -1;
    g_object_unref(member);
    return n;
  };
  const double handle = number("handle");
  const double index = number("index");
  auto it = handle >= 0 ? self->kept_.find(static_cast<uint64_t>(handle)) : self->kept_.end();
  if (it == self->kept_.end() || index != static_cast<double>(it->second.next)) {
    webkit_script_message_reply_return_error_message(reply, "That part of the reply is not there.");
    return TRUE;
  }
  KeptReply& kept = it->second;
  const size_t offset = kept.next == 0 ? 0 : kept.ends[kept.next - 1];
  GBytes* bytes = g_bytes_new_static(kept.text.data() + offset, kept.ends[kept.next] - offset);
  JSCValue* v = jsc_value_new_string_from_bytes(jsc_value_get_context(value), bytes);
  g_bytes_unref(bytes);
  if (++kept.next == kept.ends.size()) self->kept_.erase(it);
  webkit_script_message_reply_return_value(reply, v);
  g_object_unref(v);
  return TRUE;
}

// --- navigation -------------------------------------------------------------

gboolean GtkShell::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // No second window, and nothing outside opens in this one.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
        WebKitURIRequest* req = webkit_response_policy_decision_get_request(response_decision);
        const char* uri = webkit_uri_request_get_uri(req);
        if (uri == nullptr || !bridge::SenderAllowed(true, uri)) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    default:
      (void)self;
      return FALSE;  // checked per frame at load start and response time
  }
}

void GtkShell::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  const std::string uri = self->CurrentUri();
  switch (event) {
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_REDIRECTED:
      // The main frame never leaves the app's origin: stop before anything
      // of another origin (or scheme) arrives.
      if (!bridge::SenderAllowed(true, uri)) webkit_web_view_stop_loading(view);
      break;
    case WEBKIT_LOAD_COMMITTED:
      if (bridge::SenderAllowed(true, uri)) {
        self->kept_.clear();  // the parts of the previous document's replies
        if (self->page_handler_) self->page_handler_();
      } else {
        // Reached by some path the checks above did not see: go home.
        webkit_web_view_load_uri(view, (self->origin_ + "/").c_str());
      }
      break;
    case WEBKIT_LOAD_FINISHED:
      if (!self->first_load_done_) {
        self->first_load_done_ = true;
        if (self->options_.exit_when_drawn || self->options_.report_drawn) {
          // Two animation frames after load: the document has been drawn.
          // (An async function call, because evaluating a script does not
          // wait for the promise it returns.)
          static constexpr char kDrawn[] =
              "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(1))));";
          webkit_web_view_call_async_javascript_function(
              view, kDrawn, -1, nullptr, nullptr, nullptr, nullptr,
              [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* shell = static_cast<GtkShell*>(data);
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(source), result, &error);
                if (value != nullptr) g_object_unref(value);
                if (error != nullptr) g_error_free(error);
                if (shell->options_.exit_when_drawn) {
                  fflush(stdout);
                  _exit(0);
                }
                std::fputs("orvanti: drawn\n", stdout);
                fflush(stdout);
              },
              self);
        }
      }
      break;
  }
}

GtkWidget* GtkShell::OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // no new windows
}

void GtkShell::OnViewClose(WebKitWebView*, gpointer data) {
  static_cast<GtkShell*>(data)->CloseWindow();
}

void GtkShell::OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                      gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (!self->first_load_done_) {
    self->fatal_ = reason == WEBKIT_WEB_PROCESS_CRASHED
                       ? "the web view's process crashed during start-up"
                       : "the web view's process ran out of memory during start-up";
    self->CloseWindowSoon();
    return;
  }
  // A page that keeps taking its process down is not reloaded forever.
  if (!self->reload_budget_.TryReload(ReloadBudget::Clock::now())) {
    self->fatal_ = reason == WEBKIT_WEB_PROCESS_CRASHED
                       ? "the web view's process kept crashing (" + std::to_string(kMaxReloads + 1) +
                             " times within " + std::to_string(kReloadWindow.count()) + " seconds)"
                       : "the web view's process kept running out of memory (" +
                             std::to_string(kMaxReloads + 1) + " times within " +
                             std::to_string(kReloadWindow.count()) + " seconds)";
    self->CloseWindowSoon();
    return;
  }
  webkit_web_view_reload(view);
}

void GtkShell::CloseWindow() {
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

// The view is not destroyed from inside one of its own signals (under
// automation that crashes WebKit): the window goes once the signal is over.
void GtkShell::CloseWindowSoon() {
  g_idle_add(+[](gpointer d) -> gboolean {
    static_cast<GtkShell*>(d)->CloseWindow();
    return G_SOURCE_REMOVE;
  }, this);
}

void GtkShell::OnDestroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (self->loop_running_) gtk_main_quit();
}

// --- automation -------------------------------------------------------------

void GtkShell::OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                   gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->product_.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  sscanf(self->version_.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(OnAutomationCreateView), self);
}

WebKitWebView* GtkShell::OnAutomationCreateView(WebKitAutomationSession*, gpointer data) {
  // The driver drives the one window there is.
  return static_cast<GtkShell*>(data)->view_;
}

// --- menu -------------------------------------------------------------------

GtkWidget* GtkShell::BuildMenuBar(GtkAccelGroup* accel) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& top : menu_) {
    if (top.type != menu::Entry::Type::kSubmenu) continue;
    GtkWidget* head = gtk_menu_item_new_with_label(top.title.c_str());
    gtk_widget_set_sensitive(head, top.enabled);
    GtkWidget* sub = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(sub), accel);
    for (const auto& entry : top.entries) {
      if (entry.type != menu::Entry::Type::kNative) continue;
      if (entry.item == menu::NativeItem::kSeparator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(sub), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* item = gtk_menu_item_new_with_label(std::string(menu::TitleOf(entry.item)).c_str());
      const guint key = gdk_unicode_to_keyval(static_cast<guint32>(menu::KeyOf(entry.item)));
      gtk_widget_add_accelerator(item, "activate", accel, key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
      switch (entry.item) {
        case menu::NativeItem::kCopy:
          g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer d) {
                             auto* s = static_cast<GtkShell*>(d);
                             if (s->view_ != nullptr) {
                               webkit_web_view_execute_editing_command(s->view_,
                                                                       WEBKIT_EDITING_COMMAND_COPY);
                             }
                           }),
                           this);
          break;
        case menu::NativeItem::kPaste:
          g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer d) {
                             auto* s = static_cast<GtkShell*>(d);
                             if (s->view_ != nullptr) {
                               webkit_web_view_execute_editing_command(s->view_,
                                                                       WEBKIT_EDITING_COMMAND_PASTE);
                             }
                           }),
                           this);
          break;
        case menu::NativeItem::kCloseWindow:
          g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer d) {
                             static_cast<GtkShell*>(d)->CloseWindow();
                           }),
                           this);
          break;
        case menu::NativeItem::kSeparator:
          break;
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), item);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(head), sub);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), head);
  }
  return bar;
}

// --- chooser ----------------------------------------------------------------

// GTK's file chooser adds every chosen file to the account's list of recently
// used files (recently-used.xbel, shared by all programs, outside the app's
// data folder). Turning recent files off in GtkSettings does not stop that:
// GTK then rewrites the shared list empty, losing every other program's
// entries. So the shell leaves the setting alone and takes back only what
// its own choice added: an entry that was not in the list when the dialog
// opened is removed once GTK has added it (the add is asynchronous).
class RecentChoiceUndo {
 public:
  // Remembers the entries of the list as it is now.
  RecentChoiceUndo() {
    GList* items = gtk_recent_manager_get_items(gtk_recent_manager_get_default());
    for (GList* l = items; l != nullptr; l = l->next) {
      auto* info = static_cast<GtkRecentInfo*>(l->data);
      before_.emplace_back(gtk_recent_info_get_uri(info));
      gtk_recent_info_unref(info);
    }
    g_list_free(items);
  }
  RecentChoiceUndo(const RecentChoiceUndo&) = delete;
  RecentChoiceUndo& operator=(const RecentChoiceUndo&) = delete;

  // `path` was chosen: if its entry is new, remove it now or when it appears.
  void Chosen(const std::string& path) const {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return;
    const bool known = std::find(before_.begin(), before_.end(), uri) != before_.end();
    if (!known) Forget(uri);
    g_free(uri);
  }

 private:
  struct Pending {
    std::string uri;
    gulong handler = 0;
    guint timeout = 0;
  };

  // Removes the entry for `uri` if present; otherwise waits for the manager's
  // next changes (at most 10 s) and removes it then.
  static void Forget(const char* uri) {
    GtkRecentManager* recent = gtk_recent_manager_get_default();
    if (gtk_recent_manager_has_item(recent, uri)) {
      gtk_recent_manager_remove_item(recent, uri, nullptr);
      return;
    }
    auto* pending = new Pending{uri};
    pending->handler = g_signal_connect(
        recent, "changed", G_CALLBACK(+[](GtkRecentManager* manager, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          if (!gtk_recent_manager_has_item(manager, p->uri.c_str())) return;
          gtk_recent_manager_remove_item(manager, p->uri.c_str(), nullptr);
          Finish(p);
        }),
        pending);
    pending->timeout = g_timeout_add_seconds(10, +[](gpointer data) -> gboolean {
      auto* p = static_cast<Pending*>(data);
      p->timeout = 0;
      Finish(p);
      return G_SOURCE_REMOVE;
    }, pending);
  }

  static void Finish(Pending* p) {
    g_signal_handler_disconnect(gtk_recent_manager_get_default(), p->handler);
    if (p->timeout != 0) g_source_remove(p->timeout);
    delete p;
  }

  std::vector<std::string> before_;
};

void GtkShell::ShowOpenDialog(OpenDialogRequest request,
                              std::function<void(std::optional<std::string>)> done) {
  if (window_ == nullptr) {
    done(std::nullopt);
    return;
  }
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      request.directory ? "Choose a folder" : "Choose a file", GTK_WINDOW(window_),
      request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  if (!request.directory && !request.extensions.empty()) {
    // One filter, the union of every list, set as the current filter without
    // being offered in a list: the chooser shows no filter names.
    GtkFileFilter* filter = GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new()));
    for (const auto& ext : request.extensions) {
      gtk_file_filter_add_pattern(filter, bridge::CaseInsensitivePattern(ext).c_str());
    }
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
    g_object_unref(filter);
  }
  struct Choice {
    std::function<void(std::optional<std::string>)> done;
    RecentChoiceUndo recent;
  };
  auto* choice = new Choice{std::move(done), {}};
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response,
                                                        gpointer d) {
                     auto* c = static_cast<Choice*>(d);
                     std::optional<std::string> path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
                       if (name != nullptr) path = std::string(name);
                       g_free(name);
                     }
                     if (path) c->recent.Chosen(*path);
                     c->done(std::move(path));
                     delete c;
                     g_object_unref(dialog);
                   }),
                   choice);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// --- window -----------------------------------------------------------------

std::optional<std::string> GtkShell::CreateWindow(const HostConfig& config,
                                                  const ShellOptions& options) {
  if (config.windows.empty()) return "the configuration has no window";
  const WindowDescription& desc = config.windows.front();

  const std::string data_dir = (options.data_dir / "webview").string();
  const std::string cache_dir = (options.data_dir / "cache").string();
  g_mkdir_with_parents(data_dir.c_str(), 0700);
  g_mkdir_with_parents(cache_dir.c_str(), 0700);

  data_manager_.reset(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                      "base-cache-directory", cache_dir.c_str(),
                                                      nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(data_manager_.get()),
      (options.data_dir / "webview" / "cookies.sqlite").c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  context_.reset(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
  if (context_.get() == nullptr) return "the web view's context could not be created";

  if (!scheme_.empty()) {
    webkit_web_context_register_uri_scheme(context_.get(), scheme_.c_str(), OnSchemeRequest, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme_.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme_.c_str());
  }
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(OnAutomationStarted), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The calls, and the parts of large replies (both in the bridge's world).
  using MessageCallback = gboolean (*)(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
  const std::pair<const char*, MessageCallback> handlers[] = {{kHandlerName, OnScriptMessage},
                                                              {kPartHandlerName, OnPartMessage}};
  for (const auto& [name, callback] : handlers) {
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, name, kWorldName)) {
      g_object_unref(content);
      return "the host-call handler could not be registered";
    }
    const std::string signal = std::string("script-message-with-reply-received::") + name;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(callback), this);
  }
  // Only documents of the app's own origin get the bridge script at all.
  const std::string own_pages = origin_ + "/*";
  const char* const allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kWorldName, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new();
  switch (options.acceleration) {
    case Acceleration::kNever:
      webkit_settings_set_hardware_acceleration_policy(settings,
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      break;
    case Acceleration::kAlways:
      webkit_settings_set_hardware_acceleration_policy(settings,
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
      break;
    case Acceleration::kDefault:
      break;
  }
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Under automation the page's console lines go to the app's output too, so
  // a test sees the lines written before its driver could look.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                              options.automation ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                       "user-content-manager", content, "settings", settings,
                                       "is-controlled-by-automation", options.automation ? TRUE : FALSE,
                                       nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  if (view_ == nullptr) return "the web view could not be created";

  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "close", G_CALLBACK(OnViewClose), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window_ == nullptr) return "the window could not be created";
  gtk_window_set_title(GTK_WINDOW(window_), desc.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window_), desc.decorations);
  gtk_window_set_keep_above(GTK_WINDOW(window_), desc.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), desc.skip_taskbar);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), desc.focus);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), desc.focus);

  // A window that may not be resized gets min = max = its size from GTK, so
  // "maximized" has to be done by hand: take the monitor's work area.
  int width = desc.width;
  int height = desc.height;
  if (desc.maximized) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
      monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor != nullptr) {
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);
      width = area.width;
      height = area.height;
      gtk_window_move(GTK_WINDOW(window_), area.x, area.y);
    }
  }
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  gtk_widget_set_size_request(window_, width, height);
  gtk_window_set_resizable(GTK_WINDOW(window_), desc.resizable);

  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window_), accel);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), BuildMenuBar(accel), FALSE, FALSE, 0);
  g_object_unref(accel);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);

  // Files dropped on the window reach the page as DOM drop events through
  // the web view's own drop handling; a drop that would navigate the main
  // frame to the file is stopped by the navigation checks.
  (void)desc.file_drop;

  webkit_web_view_load_uri(view_, desc.url.c_str());
  if (desc.visible) {
    gtk_widget_show_all(window_);
    if (desc.focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
  return std::nullopt;
}

std::optional<std::string> GtkShell::Run(const HostConfig& config, const ShellOptions& options) {
  options_ = options;
  product_ = config.product_name;
  version_ = config.version;
  origin_ = scheme_.empty() ? "" : scheme_ + "://localhost";

  // Arguments are ignored: GTK gets none.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* x = getenv("DISPLAY");
    const char* w = getenv("WAYLAND_DISPLAY");
    if ((x == nullptr || *x == '\0') && (w == nullptr || *w == '\0')) {
      return "no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    }
    return std::string("the display could not be opened (DISPLAY=") + (x != nullptr ? x : "") +
           ", WAYLAND_DISPLAY=" + (w != nullptr ? w : "") + ")";
  }
  g_set_prgname("orvanti");
  g_set_application_name(config.product_name.c_str());

  if (auto error = CreateWindow(config, options)) {
    if (window_ != nullptr) gtk_widget_destroy(window_);
    return error;
  }
  // A stop request (SIGTERM from a session manager or `kill`, SIGINT from a
  // terminal, SIGHUP when the terminal goes) closes the window as Close
  // Window does: the web view ends its processes and writes its storage out,
  // and Run returns normally. The handlers run on the main loop, not in
  // signal context.
  std::vector<guint> stop_sources;
  for (int signum : {SIGTERM, SIGINT, SIGHUP}) {
    stop_sources.push_back(g_unix_signal_add(signum, +[](gpointer d) -> gboolean {
      static_cast<GtkShell*>(d)->CloseWindow();
      return G_SOURCE_CONTINUE;
    }, this));
  }
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  // Nobody fetches parts any more, and nobody needs to wait for room.
  kept_.clear();
  {
    std::lock_guard<std::mutex> lock(held_mu_);
    held_stopping_ = true;
  }
  held_cv_.notify_all();
  for (guint source : stop_sources) g_source_remove(source);
  queue_.Drain();  // settle what is queued; later tasks wait for Shutdown
  context_.reset();
  data_manager_.reset();
  return fatal_;
}

}  // namespace

std::unique_ptr<WindowShell> CreateWindowShell() { return std::make_unique<GtkShell>(); }

}  // namespace orvanti::shell
