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

// The page's security policy, the one place its text is made: scripts only
// from the app's own origin (no inline script, no evaluation), no frames,
// workers or plugins, connections only to the app's origin and the
// `cloud_origins` (a Firebase project's service hosts, FirebaseOrigins), the
// app's styles and typefaces, and pictures from the app, data: and blob:
// addresses and the web (site icons come from a lookup service on the web,
// avatars and previews from the cloud's storage). The entry document's
// Content-Security-Policy meta element carries it: ui/index.html holds the
// text for no cloud origins, and the shell writes the configuration's text
// into the entry document as it is served (WithPolicy).
std::string ContentSecurityPolicy(const std::vector<std::string>& cloud_origins = {});

// The service hosts the page of a Firebase build talks to, from the text of
// its web configuration (JSON): Authentication, Firestore and Storage, each
// at its emulator's address when the configuration's "emulators" member
// names one ({"auth": "http://host:port", "firestore": {host, port},
// "storage": {host, port}}). None for an empty text (the embedded backend);
// a text that is not such a configuration gives none either.
std::vector<std::string> FirebaseOrigins(std::string_view firebase_config_json);

// The configuration the host runs with: its policy admits the service hosts
// of the Firebase configuration the interface was built against, if any.
HostConfig BuildHostConfig();

// The content attribute of the first <meta http-equiv="Content-Security-Policy">
// in an HTML text (attribute order and quote style free; the http-equiv value
// matched without regard to case), or the empty string when there is none.
std::string CspFromHtml(std::string_view html);

// `html` with `policy` as the content of that same meta element (the other
// bytes unchanged); `html` as it is when it has none.
std::string WithPolicy(std::string_view html, std::string_view policy);

}  // namespace orvanti

#endif  // ORVANTI_MAIN_HOST_CONFIG_H_
