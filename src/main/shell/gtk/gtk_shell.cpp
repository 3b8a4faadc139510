// The GTK 3 + WebKitGTK 4.1 backend of the window shell: the window, its web
// view and their lifetimes. The concerns it puts together live beside it:
//
//   page_bridge     the injected bridge script, host calls and their replies
//   scheme_handler  the app's own scheme, answered from the SchemeHandler
//   navigation      the main frame stays on the app's origin, no new windows
//   menu_bar        the application menu as a GTK menu bar
//   file_chooser    the native choosers behind ShowOpenDialog and ShowSaveDialog
//
// Main-thread hop: PostToMain puts tasks on a MainQueue (main_queue.h) whose
// wake is a g_idle_add on the GLib main loop. After the loop has ended the
// queue keeps taking tasks until Shutdown drains it on the main thread, so a
// reply finished by a worker at exit still releases its WebKit/JSC
// references there.
//
// Threads: the main thread (the one that created the shell) owns the window,
// the web view, its context and every WebKitScriptMessageReply/JSCContext a
// call holds. Workers only ever touch the queue and the page bridge's count
// of reply bytes.

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bridge/child_environment.h"
#include "shell/gtk/file_chooser.h"
#include "shell/gtk/gref.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/navigation.h"
#include "shell/gtk/page_bridge.h"
#include "shell/gtk/scheme_handler.h"
#include "shell/main_queue.h"
#include "shell/reload_budget.h"
#include "shell/window_shell.h"

namespace orvanti::shell {
namespace {

// After the first load the web process is restarted by a reload at most this
// often; one more end within the window closes the program with an error.
constexpr int kMaxReloads = 3;
constexpr std::chrono::seconds kReloadWindow{60};

// The web view's settings for `options`.
WebKitSettings* NewSettings(const ShellOptions& options) {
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
  return settings;
}

// A window that may not be resized gets min = max = its size from GTK, so
// "maximized" has to be done by hand: the monitor's work area, the window
// moved to its corner. Otherwise the description's size.
void SizeWindow(GtkWindow* window, const WindowDescription& desc) {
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
      gtk_window_move(window, area.x, area.y);
    }
  }
  gtk_window_set_default_size(window, width, height);
  gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
  gtk_window_set_resizable(window, desc.resizable);
}

class GtkShell final : public WindowShell {
 public:
  GtkShell() = default;
  ~GtkShell() override = default;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  void SetMenu(menu::Menu m) override { menu_ = std::move(m); }
  void SetSchemeHandler(std::string scheme, SchemeHandler handler) override {
    scheme_ = std::move(scheme);
    scheme_handler_ = std::move(handler);
  }
  void SetCallHandler(CallHandler handler) override { bridge_.SetCallHandler(std::move(handler)); }
  void SetPageHandler(std::function<void()> handler) override { page_handler_ = std::move(handler); }
  void PostToMain(std::function<void()> task) override { queue_.Post(std::move(task)); }
  bool WaitForReplyRoom(size_t bytes, std::chrono::milliseconds most) override {
    return bridge_.WaitForReplyRoom(bytes, most);
  }
  void SendEvent(const std::string& text) override { bridge_.SendEvent(view_, text); }
  void Present(const std::string& startup_id) override;
  void RequestSearch() override;
  void ShowOpenDialog(OpenDialogRequest request,
                      std::function<void(std::optional<std::string>)> done) override {
    ShowFileChooser(window_ != nullptr ? GTK_WINDOW(window_) : nullptr, std::move(request),
                    std::move(done));
  }
  void ShowSaveDialog(SaveDialogRequest request,
                      std::function<void(std::optional<std::string>)> done) override {
    ShowSaveChooser(window_ != nullptr ? GTK_WINDOW(window_) : nullptr, std::move(request),
                    std::move(done));
  }
  std::optional<std::string> Run(const HostConfig& config, const ShellOptions& options) override;
  void Shutdown() override { queue_.Close(); }
  void CloseWindow() override { CloseWindowSoon(); }

 private:
  // The steps of CreateWindow, in order.
  std::optional<std::string> CreateContext(const ShellOptions& options);
  std::optional<std::string> CreateView(const ShellOptions& options);
  std::optional<std::string> CreateToplevel(const WindowDescription& desc);
  void PackWindow();
  void LoadAndShow(const WindowDescription& desc);
  std::optional<std::string> CreateWindow(const HostConfig& config, const ShellOptions& options);

  void RunNativeItem(menu::NativeItem item);
  void CloseWindowNow();
  void CloseWindowSoon();
  std::string CurrentUri() const;
  void ReportDrawn();
  void SendPendingSearch();

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void OnViewClose(WebKitWebView*, gpointer self);
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self);
  static WebKitWebView* OnAutomationCreateView(WebKitAutomationSession*, gpointer self);
  static void OnDestroy(GtkWidget*, gpointer self);
  static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer self);

  menu::Menu menu_;
  NativeAction menu_action_ = [this](menu::NativeItem item) { RunNativeItem(item); };
  std::string scheme_;
  SchemeHandler scheme_handler_;
  std::function<void()> page_handler_;

  std::string origin_;  // kAppOrigin once a scheme is served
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
  bool search_pending_ = false;   // a search request waits for the document
  bool report_focus_ = false;     // a Present waits for the focus (benchmarks)
  std::optional<std::string> fatal_;

  PageBridge bridge_{[this](std::function<void()> task) { PostToMain(std::move(task)); },
                     [this] { return CurrentUri(); }};
  // Destroyed first: dropped tasks may still hold reply texts the bridge counts.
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

std::string GtkShell::CurrentUri() const {
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  return uri != nullptr ? uri : "";
}

// --- window lifecycle ---------------------------------------------------------

void GtkShell::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  const bool own = KeepHome(view, event, self->origin_ + "/");
  if (event == WEBKIT_LOAD_COMMITTED && own) {
    self->bridge_.ForgetKept();  // the parts of the previous document's replies
    if (self->page_handler_) self->page_handler_();
  }
  if (event == WEBKIT_LOAD_FINISHED && !self->first_load_done_) {
    self->first_load_done_ = true;
    if (self->options_.exit_when_drawn || self->options_.report_drawn) self->ReportDrawn();
  }
  if (event == WEBKIT_LOAD_FINISHED && own) self->SendPendingSearch();
}

// --- later starts -------------------------------------------------------------

namespace {

// The X server time a startup id carries ("..._TIME<n>"), or 0.
guint32 StartupIdTime(const std::string& startup_id) {
  const size_t at = startup_id.rfind("_TIME");
  if (at == std::string::npos) return 0;
  return static_cast<guint32>(std::strtoul(startup_id.c_str() + at + 5, nullptr, 10));
}

}  // namespace

// A window manager that prevents focus stealing lets a window come forward
// for an action the user just took: the launcher's startup id names that
// moment, and without one the server's current time stands for it (the
// request came from a start the user made just now).
void GtkShell::Present(const std::string& startup_id) {
  if (window_ == nullptr) return;
  GtkWindow* window = GTK_WINDOW(window_);
  guint32 time = GDK_CURRENT_TIME;
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    time = StartupIdTime(startup_id);
    if (time == 0) time = gdk_x11_get_server_time(gdk_window);
  } else if (!startup_id.empty()) {
    gtk_window_set_startup_id(window, startup_id.c_str());  // Wayland: the activation token
  }
  report_focus_ = options_.report_drawn;
  gtk_window_present_with_time(window, time);
  if (view_ != nullptr) gtk_widget_grab_focus(GTK_WIDGET(view_));
  if (!startup_id.empty()) gdk_notify_startup_complete_with_id(startup_id.c_str());
  // The display server has the request before the start that asked is
  // answered, so keys typed once it has ended come to this window.
  gdk_display_sync(gtk_widget_get_display(window_));
}

void GtkShell::RequestSearch() {
  search_pending_ = true;
  if (view_ != nullptr && first_load_done_ && !webkit_web_view_is_loading(view_)) SendPendingSearch();
}

void GtkShell::SendPendingSearch() {
  if (!search_pending_) return;
  search_pending_ = false;
  bridge_.DispatchWindowEvent(view_, kSearchEvent);
}

gboolean GtkShell::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (self->report_focus_) {
    self->report_focus_ = false;
    std::fputs("orvanti: focused\n", stdout);
    fflush(stdout);
  }
  return FALSE;
}

// For the benchmarks: two animation frames after the first load the document
// has been drawn. (An async function call, because evaluating a script does
// not wait for the promise it returns.)
void GtkShell::ReportDrawn() {
  static constexpr char kDrawn[] =
      "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(1))));";
  webkit_web_view_call_async_javascript_function(
      view_, kDrawn, -1, nullptr, nullptr, nullptr, nullptr,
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
      this);
}

void GtkShell::OnViewClose(WebKitWebView*, gpointer data) {
  static_cast<GtkShell*>(data)->CloseWindowNow();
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

void GtkShell::CloseWindowNow() {
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

// The view is not destroyed from inside one of its own signals (under
// automation that crashes WebKit): the window goes once the signal is over.
void GtkShell::CloseWindowSoon() {
  g_idle_add(+[](gpointer d) -> gboolean {
    static_cast<GtkShell*>(d)->CloseWindowNow();
    return G_SOURCE_REMOVE;
  }, this);
}

void GtkShell::OnDestroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (self->loop_running_) gtk_main_quit();
}

// The menu's native items: copy and paste on the focused element of the web
// view, close on the window.
void GtkShell::RunNativeItem(menu::NativeItem item) {
  switch (item) {
    case menu::NativeItem::kCopy:
      if (view_ != nullptr) webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case menu::NativeItem::kPaste:
      if (view_ != nullptr) webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case menu::NativeItem::kCloseWindow:
      CloseWindowNow();
      break;
    case menu::NativeItem::kSeparator:
      break;
  }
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

// --- creating the window ------------------------------------------------------

// The web view's storage in the data folder, the app's scheme, and automation
// when it was asked for.
std::optional<std::string> GtkShell::CreateContext(const ShellOptions& options) {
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

  if (!scheme_.empty()) ServeScheme(context_.get(), scheme_, &scheme_handler_);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(OnAutomationStarted), this);
  }
  return std::nullopt;
}

// The view with the page bridge and its settings, its navigation kept on the
// app's origin and its lifecycle signals connected. Files dropped on the
// window reach the page as DOM drop events through the view's own drop
// handling; a drop that would take the main frame to the file is stopped by
// the navigation checks.
std::optional<std::string> GtkShell::CreateView(const ShellOptions& options) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (auto error = bridge_.Install(content, origin_)) {
    g_object_unref(content);
    return error;
  }
  WebKitSettings* settings = NewSettings(options);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                       "user-content-manager", content, "settings", settings,
                                       "is-controlled-by-automation", options.automation ? TRUE : FALSE,
                                       nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  if (view_ == nullptr) return "the web view could not be created";

  GuardNavigation(view_);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "close", G_CALLBACK(OnViewClose), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  return std::nullopt;
}

// The top-level window as the description says.
std::optional<std::string> GtkShell::CreateToplevel(const WindowDescription& desc) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window_ == nullptr) return "the window could not be created";
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, desc.title.c_str());
  gtk_window_set_decorated(window, desc.decorations);
  gtk_window_set_keep_above(window, desc.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, desc.skip_taskbar);
  gtk_window_set_accept_focus(window, desc.focus);
  gtk_window_set_focus_on_map(window, desc.focus);
  SizeWindow(window, desc);
  return std::nullopt;
}

// The menu bar above the view, its shortcuts on the window.
void GtkShell::PackWindow() {
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window_), accel);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), BuildMenuBar(menu_, accel, &menu_action_), FALSE, FALSE, 0);
  g_object_unref(accel);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(OnFocusIn), this);
}

void GtkShell::LoadAndShow(const WindowDescription& desc) {
  webkit_web_view_load_uri(view_, desc.url.c_str());
  if (desc.visible) {
    gtk_widget_show_all(window_);
    if (desc.focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
}

std::optional<std::string> GtkShell::CreateWindow(const HostConfig& config,
                                                  const ShellOptions& options) {
  if (config.windows.empty()) return "the configuration has no window";
  const WindowDescription& desc = config.windows.front();
  if (auto error = CreateContext(options)) return error;
  if (auto error = CreateView(options)) return error;
  if (auto error = CreateToplevel(desc)) return error;
  PackWindow();
  LoadAndShow(desc);
  return std::nullopt;
}

// --- running ------------------------------------------------------------------

std::optional<std::string> GtkShell::Run(const HostConfig& config, const ShellOptions& options) {
  options_ = options;
  product_ = config.product_name;
  version_ = config.version;
  origin_ = scheme_.empty() ? "" : std::string(kAppOrigin);

  // Without hardware acceleration nothing in this window or its web
  // processes draws with OpenGL, so GDK is told not to load the GL driver
  // and probe its visuals when it opens the display: on X11 that saves the
  // web process tens of milliseconds before the page can start. The web
  // processes inherit the setting; the programs the app opens do not
  // (child_environment.h). A GDK_GL of the user's own stays as it is.
  if (options.acceleration == Acceleration::kNever) child_environment::Set("GDK_GL", "disable");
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
      static_cast<GtkShell*>(d)->CloseWindowNow();
      return G_SOURCE_CONTINUE;
    }, this));
  }
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  // Nobody fetches parts any more, and nobody needs to wait for room.
  bridge_.Stop();
  for (guint source : stop_sources) g_source_remove(source);
  queue_.Drain();  // settle what is queued; later tasks wait for Shutdown
  context_.reset();
  data_manager_.reset();
  return fatal_;
}

}  // namespace

std::unique_ptr<WindowShell> CreateWindowShell() { return std::make_unique<GtkShell>(); }

}  // namespace orvanti::shell
