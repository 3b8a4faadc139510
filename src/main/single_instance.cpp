#include "single_instance.h"

#include <gio/gio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace orvanti {

LaunchRequest LaunchRequestFrom(int argc, const char* const* argv) {
  LaunchRequest request;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && std::string_view(argv[i]) == "--search") request.search = true;
  }
  return request;
}

std::string StartupIdFromEnvironment() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

namespace {

// FNV-1a, 64 bits: the same value for the same bytes in every build, so a
// newer program still finds an older one running.
uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// The actions a later start activates on the running process, with the
// later start's startup id as their parameter.
constexpr char kPresentAction[] = "present";
constexpr char kSearchAction[] = "search";

// How long a later start waits for the running process to take its request.
constexpr int kForwardTimeoutMs = 5000;

}  // namespace

std::string InstanceName(std::string_view bundle_id, const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::path folder =
      std::filesystem::weakly_canonical(std::filesystem::absolute(data_dir, ec), ec);
  if (ec) folder = std::filesystem::absolute(data_dir, ec).lexically_normal();
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  char element[2 + 16 + 1];
  std::snprintf(element, sizeof element, "d%016llx",
                static_cast<unsigned long long>(Fnv1a64(text)));
  return std::string(bundle_id) + "." + element;
}

// The GApplication that holds (or looked up) the name.
struct SingleInstance::Application {
  GApplication* app = nullptr;

  Application(const std::string& name, SingleInstance* owner) {
    app = g_application_new(name.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    for (const char* action_name : {kPresentAction, kSearchAction}) {
      GSimpleAction* action = g_simple_action_new(action_name, G_VARIANT_TYPE_STRING);
      g_signal_connect(action, "activate", G_CALLBACK(OnAction), owner);
      g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
      g_object_unref(action);
    }
    // The desktop's own way in (org.freedesktop.Application.Activate): come forward.
    g_signal_connect(app, "activate", G_CALLBACK(OnActivate), owner);
  }
  ~Application() { g_object_unref(app); }
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static void OnActivate(GApplication*, gpointer data) {
    auto* owner = static_cast<SingleInstance*>(data);
    if (owner->handler_) owner->handler_(LaunchRequest{});
  }

  static void OnAction(GSimpleAction* action, GVariant* parameter, gpointer data) {
    auto* owner = static_cast<SingleInstance*>(data);
    LaunchRequest request;
    request.search = std::string_view(g_action_get_name(G_ACTION(action))) == kSearchAction;
    if (parameter != nullptr && g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) {
      request.startup_id = g_variant_get_string(parameter, nullptr);
    }
    if (owner->handler_) owner->handler_(request);
  }
};

SingleInstance::SingleInstance(std::string name) : name_(std::move(name)) {}

SingleInstance::~SingleInstance() { delete app_; }

// Activates the request's action on the process that holds the name and
// waits for its answer, which comes once the action ran there.
std::optional<std::string> SingleInstance::Forward(const LaunchRequest& request, bool* timed_out) {
  GDBusConnection* bus = g_application_get_dbus_connection(app_->app);
  const char* path = g_application_get_dbus_object_path(app_->app);
  if (bus == nullptr || path == nullptr) return "the session bus went away";
  GVariantBuilder parameter;
  g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&parameter, "v", g_variant_new_string(request.startup_id.c_str()));
  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(
      bus, name_.c_str(), path, "org.gtk.Actions", "Activate",
      g_variant_new("(sava{sv})", request.search ? kSearchAction : kPresentAction, &parameter,
                    &platform),
      nullptr, G_DBUS_CALL_FLAGS_NONE, kForwardTimeoutMs, nullptr, &error);
  if (answer != nullptr) {
    g_variant_unref(answer);
    return std::nullopt;
  }
  *timed_out = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  std::string cause = error != nullptr ? error->message : "no answer";
  if (error != nullptr) g_error_free(error);
  return cause;
}

InstanceRole SingleInstance::Claim(const LaunchRequest& request, Handler on_request,
                                   std::string* error) {
  handler_ = std::move(on_request);
  // Twice at most: the process that held the name may end between our look
  // and our request, and the name is free then. A process that holds the
  // name but is too busy to answer is not asked again.
  std::string last_cause;
  bool timed_out = false;
  for (int attempt = 0; attempt < 2 && !timed_out; ++attempt) {
    delete app_;
    app_ = new Application(name_, this);
    GError* register_error = nullptr;
    if (!g_application_register(app_->app, nullptr, &register_error)) {
      note_ = std::string("the session bus did not give this window its name (") +
              (register_error != nullptr ? register_error->message : "no reason given") +
              "); it runs on its own";
      if (register_error != nullptr) g_error_free(register_error);
      return InstanceRole::kAlone;
    }
    if (!g_application_get_is_remote(app_->app)) {
      return g_application_get_dbus_connection(app_->app) != nullptr ? InstanceRole::kFirst
                                                                     : InstanceRole::kAlone;
    }
    auto cause = Forward(request, &timed_out);
    if (!cause) return InstanceRole::kForwarded;
    last_cause = *cause;
  }
  delete app_;
  app_ = nullptr;
  *error =
      "its window for this data folder is already open but did not answer (" + last_cause + ")";
  return InstanceRole::kUnanswered;
}

}  // namespace orvanti
