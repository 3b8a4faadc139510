// The baseline of the host's start-up benchmarks: a bare GTK 3 window with a
// WebKitGTK web view loading an empty page, nothing else (no menu, no scheme,
// no bridge, no backend). It behaves like the app under the same switches:
//   ORVANTI_BENCH_EXIT_WHEN_DRAWN=1  exit 0 once the page has loaded and two
//                                    frames were drawn
//   ORVANTI_BENCH_REPORT_DRAWN=1     print "orvanti: drawn" then and keep running
//   ORVANTI_BENCH_ACCELERATION=never|always|default (never when unset)
//   ORVANTI_DATA_DIR                 web view storage (webview/, cache/)
// With ORVANTI_BENCH_PLAIN_WINDOW=1 it is a plain GTK window instead, with no
// web view, that exits 0 once it was first drawn: the reference for how
// quickly any GTK window comes up.

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

bool g_exit_when_drawn = false;
bool g_done = false;

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || g_done) return;
  g_done = true;
  // As the app: an async function call waits for the promise.
  static constexpr char kDrawn[] =
      "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(1))));";
  webkit_web_view_call_async_javascript_function(
      view, kDrawn, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value != nullptr) g_object_unref(value);
        if (error != nullptr) g_error_free(error);
        if (g_exit_when_drawn) {
          fflush(stdout);
          _exit(0);
        }
        std::fputs("orvanti: drawn\n", stdout);
        fflush(stdout);
      },
      nullptr);
}

}  // namespace

// A plain window, gone once GTK has drawn it.
int RunPlainWindow() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean {
    g_idle_add(+[](gpointer) -> gboolean { _exit(0); }, nullptr);
    return FALSE;
  }), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "bare window: no display\n");
    return 1;
  }
  if (Env("ORVANTI_BENCH_PLAIN_WINDOW") == "1") return RunPlainWindow();
  g_exit_when_drawn = Env("ORVANTI_BENCH_EXIT_WHEN_DRAWN") == "1";

  std::string base = Env("ORVANTI_DATA_DIR");
  if (base.empty()) base = "/tmp/orvanti-bare-window";
  const std::string data = base + "/webview";
  const std::string cache = base + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);

  WebKitSettings* settings = webkit_settings_new();
  const std::string accel = Env("ORVANTI_BENCH_ACCELERATION");
  if (accel == "always") {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  } else if (accel != "default") {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                            settings, nullptr));
  g_object_unref(settings);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
  if (monitor == nullptr) monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  GdkRectangle area{0, 0, 1280, 800};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  gtk_window_set_default_size(GTK_WINDOW(window), area.width, area.height);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body></body></html>",
                            "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  g_object_unref(manager);
  return 0;
}
