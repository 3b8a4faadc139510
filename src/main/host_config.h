// The host configuration, fixed in code: product identity, the one window
// and the content security policy. There is no configuration file and no
// command-line option; the host has no updater and no tray icon.

#ifndef ORVANTI_MAIN_HOST_CONFIG_H_
#define ORVANTI_MAIN_HOST_CONFIG_H_

#include <string>
#include <string_view>
#include <vector>

namespace orvanti {

struct WindowDescription {
  std::string url;    // what the web view loads first
  std::string title;
  int width = 0;      // logical pixels; the shell fills the work area instead
  int height = 0;     // when `maximized` is set
  bool resizable = true;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool file_drop = false;
};

struct HostConfig {
  std::string product_name;
  std::string version;
  // The reverse-domain name of the application: the AppStream id of its
  // metainfo (icons/app.orvanti.orvanti.metainfo.xml.in).
  std::string bundle_identifier;
  std::vector<WindowDescription> windows;  // exactly one: the main window
  std::string content_security_policy;
};

// The app's own origin: the scheme its pages are served under and their one
// host. The window loads a page of it, the shell serves the scheme, injects
// the bridge script into its pages only and keeps the main frame on it, and
// host calls are answered only for its pages (bridge::SenderAllowed, whose
// rule host_config_test checks against this).
inline constexpr std::string_view kAppScheme = "orvanti";
inline constexpr std::string_view kAppOrigin = "orvanti://localhost";
static_assert(kAppOrigin.substr(0, kAppScheme.size()) == kAppScheme &&
              kAppOrigin.substr(kAppScheme.size(), 3) == "://");

// The text of the entry document's Content-Security-Policy meta element.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self' orvanti: blob: data: filesystem: ws: wss: http: https: "
    "'unsafe-inline' 'unsafe-eval'";

// The configuration the host runs with.
HostConfig BuildHostConfig();

// The content attribute of the first <meta http-equiv="Content-Security-Policy">
// in an HTML text (attribute order and quote style free; the http-equiv value
// matched without regard to case), or the empty string when there is none.
std::string CspFromHtml(std::string_view html);

}  // namespace orvanti

#endif  // ORVANTI_MAIN_HOST_CONFIG_H_
