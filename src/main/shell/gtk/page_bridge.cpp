#include "shell/gtk/page_bridge.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "bridge/envelope.h"

namespace orvanti::shell {
namespace {

// The names the page, the script and the host share. The page side
// (ui/src/host/) uses the three event names.
constexpr char kWorldName[] = "orvanti-bridge";
constexpr char kCallHandler[] = "orvanti";        // a call's text in, its reply out
constexpr char kPartHandler[] = "orvantiPart";    // {handle, index} in, one part out
constexpr char kCallEvent[] = "orvanti-host-call";
constexpr char kReplyEvent[] = "orvanti-host-reply";
constexpr char kEventEvent[] = "orvanti-host-event";
constexpr char kDeliverEvent[] = "__orvantiHostEvent";  // in the bridge's world

// The bridge's side of the DOM-event protocol, called with the names above.
// It keeps no state of its own: each call's promise settles exactly once,
// with the host's reply text (a large one joined from its parts), a
// host/refused reply when the host rejected the message, or host/internal
// when a part could not be fetched.
constexpr char kBridgeScript[] = R"JS(((names) => {
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers[names.call];
  const part = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers[names.part];
  const reply = (text) =>
      document.dispatchEvent(new CustomEvent(names.replyEvent, {detail: text}));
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
  document.addEventListener(names.callEvent, (event) => {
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
  window[names.deliver] = (text) =>
      document.dispatchEvent(new CustomEvent(names.eventEvent, {detail: text}));
}))JS";

std::string BridgeScript() {
  const nlohmann::json names = {{"call", kCallHandler},         {"part", kPartHandler},
                                {"callEvent", kCallEvent},      {"replyEvent", kReplyEvent},
                                {"eventEvent", kEventEvent},    {"deliver", kDeliverEvent}};
  return std::string(kBridgeScript) + "(" + names.dump() + ");";
}

}  // namespace

// What a call holds until its reply: the references that settle the page's
// promise, released on the main thread, which owns them. Should a holder
// still die on another thread (a task refused after Shutdown), its
// references go to the main context to be released there, or are leaked at
// exit; never released off the main thread. Built in place: a copy would
// release the references twice.
struct PageBridge::Pending {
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

PageBridge::PageBridge(std::function<void(std::function<void()>)> post_to_main,
                       std::function<std::string()> current_uri)
    : post_to_main_(std::move(post_to_main)), current_uri_(std::move(current_uri)) {}

PageBridge::~PageBridge() { Stop(); }

PageBridge::Held::Held(PageBridge* bridge, size_t bytes) : bridge_(bridge), bytes_(bytes) {
  std::lock_guard<std::mutex> lock(bridge_->held_mu_);
  bridge_->held_bytes_ += bytes_;
}

PageBridge::Held::~Held() {
  {
    std::lock_guard<std::mutex> lock(bridge_->held_mu_);
    bridge_->held_bytes_ -= bytes_;
  }
  bridge_->held_cv_.notify_all();
}

bool PageBridge::WaitForReplyRoom(size_t bytes, std::chrono::milliseconds most) {
  std::unique_lock<std::mutex> lock(held_mu_);
  return held_cv_.wait_for(lock, most, [&] { return held_stopping_ || held_bytes_ <= bytes; });
}

void PageBridge::Stop() {
  kept_.clear();
  {
    std::lock_guard<std::mutex> lock(held_mu_);
    held_stopping_ = true;
  }
  held_cv_.notify_all();
}

std::optional<std::string> PageBridge::Install(WebKitUserContentManager* content,
                                               const std::string& origin) {
  // The calls, and the parts of large replies (both in the bridge's world).
  using MessageCallback =
      gboolean (*)(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
  const std::pair<const char*, MessageCallback> handlers[] = {{kCallHandler, OnCall},
                                                              {kPartHandler, OnPart}};
  for (const auto& [name, callback] : handlers) {
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, name,
                                                                                kWorldName)) {
      return "the host-call handler could not be registered";
    }
    const std::string signal = std::string("script-message-with-reply-received::") + name;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(callback), this);
  }
  // Only documents of the app's own origin get the bridge script at all.
  const std::string own_pages = origin + "/*";
  const char* const allow[] = {own_pages.c_str(), nullptr};
  const std::string source = BridgeScript();
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorldName, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  return std::nullopt;
}

namespace {

// `text` as a JavaScript string literal.
std::string ScriptString(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Runs `script` in the bridge's world of `view`'s page, if the page is the
// app's own.
void RunInBridgeWorld(WebKitWebView* view, const std::string& script) {
  if (view == nullptr) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!bridge::SenderAllowed(true, uri != nullptr ? uri : "")) return;
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      kWorldName, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void PageBridge::SendEvent(WebKitWebView* view, const std::string& text) {
  const std::string deliver = std::string("window.") + kDeliverEvent;
  RunInBridgeWorld(view, deliver + " && " + deliver + "(" + ScriptString(text) + ")");
}

// The DOM is shared between worlds: the page's own listeners on its window
// get the event.
void PageBridge::DispatchWindowEvent(WebKitWebView* view, const std::string& name) {
  RunInBridgeWorld(view, "window.dispatchEvent(new CustomEvent(" + ScriptString(name) + "))");
}

// Only the top frame of our world has the handlers; the address is what
// WebKit says the main frame shows, never what the page claims. False (the
// message answered with an error) for anything but the app's own page.
bool PageBridge::RefuseOtherSenders(WebKitScriptMessageReply* reply) const {
  if (bridge::SenderAllowed(true, current_uri_())) return true;
  webkit_script_message_reply_return_error_message(
      reply, "Host calls are only answered for the app's own pages.");
  return false;
}

gboolean PageBridge::OnCall(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<PageBridge*>(data);
  if (!self->RefuseOtherSenders(reply)) return TRUE;
  if (!self->call_handler_ || !jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "The call must be JSON text.");
    return TRUE;
  }
  char* raw = jsc_value_to_string(value);
  std::string text = raw != nullptr ? raw : "";
  g_free(raw);

  // The reply callback moves its holder on to the main-thread task (the
  // router may destroy the callback itself on a worker).
  auto pending = std::make_shared<Pending>(reply, jsc_value_get_context(value), self->main_thread_);
  self->call_handler_(std::move(text), [self, pending = std::move(pending)](std::string reply_text) mutable {
    if (!pending) return;  // settled already
    auto held = std::make_shared<Held>(self, reply_text.size());
    self->post_to_main_([self, p = std::move(pending), reply_text = std::move(reply_text),
                         held = std::move(held)]() mutable {
      self->Settle(*p, reply_text, held);
    });
  });
  return TRUE;
}

// On the main thread: the reply text itself, or {handle, parts} with the
// text kept for the part handler.
void PageBridge::Settle(Pending& p, std::string& reply_text, std::shared_ptr<Held>& held) {
  JSCValue* v = nullptr;
  if (reply_text.size() <= kPartBytes) {
    v = jsc_value_new_string(p.ctx, reply_text.c_str());
    std::string().swap(reply_text);  // before WebKit makes its copies
  } else {
    const uint64_t handle = next_handle_++;
    KeptReply kept{std::move(reply_text), std::move(held), {}, 0};
    kept.ends = bridge::PartEnds(kept.text, kPartBytes);
    const size_t parts = kept.ends.size();
    kept_[handle] = std::move(kept);
    v = jsc_value_new_object(p.ctx, nullptr, nullptr);
    JSCValue* h = jsc_value_new_number(p.ctx, static_cast<double>(handle));
    JSCValue* n = jsc_value_new_number(p.ctx, static_cast<double>(parts));
    jsc_value_object_set_property(v, "handle", h);
    jsc_value_object_set_property(v, "parts", n);
    g_object_unref(h);
    g_object_unref(n);
  }
  webkit_script_message_reply_return_value(p.reply, v);
  g_object_unref(v);
}

// {handle, index}: part `index` of a kept reply. Parts are handed out in
// order, each once; the text goes with its last part.
gboolean PageBridge::OnPart(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<PageBridge*>(data);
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

}  // namespace orvanti::shell
