#include "shell/gtk/navigation.h"

#include "bridge/envelope.h"

namespace orvanti::shell {
namespace {

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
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
      return FALSE;  // checked per frame at load start and response time
  }
}

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // no new windows
}

}  // namespace

void GuardNavigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), nullptr);
}

bool KeepHome(WebKitWebView* view, WebKitLoadEvent event, const std::string& home) {
  const char* current = webkit_web_view_get_uri(view);
  const bool own = bridge::SenderAllowed(true, current != nullptr ? current : "");
  if (own) return true;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_REDIRECTED:
      // The main frame never leaves the app's origin: stop before anything
      // of another origin (or scheme) arrives.
      webkit_web_view_stop_loading(view);
      break;
    case WEBKIT_LOAD_COMMITTED:
      webkit_web_view_load_uri(view, home.c_str());
      break;
    case WEBKIT_LOAD_FINISHED:
      break;
  }
  return false;
}

}  // namespace orvanti::shell
