// The host's entry point: builds the configuration and the menu, attaches the
// UI file store, the embedded backend and the host calls, and hands them to
// the window shell. One window per data folder: a start on a folder whose
// window already runs brings that window forward and ends (single_instance.h).
//
// Command line (anything else is ignored):
//   --search               also open the board's search line
//
// Environment (never needed by users):
//   ORVANTI_DATA_DIR       all state lives here instead of the XDG data dir
//   ORVANTI_AUTOMATION=1   accept a WebDriver session (WebKitWebDriver)
//   ORVANTI_BENCH_EXIT_WHEN_DRAWN=1, ORVANTI_BENCH_REPORT_DRAWN=1,
//   ORVANTI_BENCH_ACCELERATION=never|always|default
//                          switches for the benchmarks in bench/

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "bridge/router.h"
#include "cloud/backend.h"
#include "host_config.h"
#include "host_methods.h"
#include "menu.h"
#include "page_connection_lane.h"
#include "single_instance.h"
#include "shell/window_shell.h"
#include "ui_store/embedded_blob.h"
#include "ui_store/store.h"

namespace {

namespace shell = orvanti::shell;

int Fail(const std::string& cause) {
  std::fprintf(stderr, "Orvanti could not be run: %s\n", cause.c_str());
  return 1;
}

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, value) == 0;
}

// The shell's switches from the environment; the data folder is the
// backend's own lookup, so the app and the backend's tools always agree.
shell::ShellOptions OptionsFromEnvironment(std::string* no_data_dir) {
  shell::ShellOptions options;
  options.data_dir = orvanti::cloud::DefaultDataDir(no_data_dir);
  options.automation = EnvIs("ORVANTI_AUTOMATION", "1");
  options.exit_when_drawn = EnvIs("ORVANTI_BENCH_EXIT_WHEN_DRAWN", "1");
  options.report_drawn = EnvIs("ORVANTI_BENCH_REPORT_DRAWN", "1");
  if (EnvIs("ORVANTI_BENCH_ACCELERATION", "always")) options.acceleration = shell::Acceleration::kAlways;
  if (EnvIs("ORVANTI_BENCH_ACCELERATION", "default")) options.acceleration = shell::Acceleration::kDefault;
  return options;
}

// Private from the start: it holds the account database and the web view's
// storage (the backend also repairs the modes of an existing one).
std::optional<std::string> MakeDataDir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return "the data folder " + dir.string() + " cannot be made: " + std::strerror(errno);
  }
  return std::nullopt;
}

// Every request of the app's scheme is answered from the store; a document
// goes out under the configuration's security policy.
shell::SchemeHandler ServeFrom(const orvanti::ui_store::Store& store, std::string policy) {
  return [&store, policy = std::move(policy)](std::string_view uri) -> std::optional<shell::SchemeAnswer> {
    auto response = store.Serve(uri);
    if (!response) return std::nullopt;
    if (response->kind == orvanti::ui_store::Kind::kDocument) {
      response->body = orvanti::WithPolicy(response->body, policy);
    }
    return shell::SchemeAnswer{std::move(response->body), std::move(response->content_type)};
  };
}

// The embedded backend over the data folder, seeded from the store.
std::variant<std::unique_ptr<orvanti::cloud::Backend>, orvanti::cloud::Status> OpenBackend(
    const std::filesystem::path& data_dir, const orvanti::ui_store::Store& store) {
  orvanti::cloud::Options options;
  options.data_dir = data_dir;
  options.seed.documents = [&store]() { return store.Lookup("/seed/template-documents.json"); };
  options.seed.preview = [&store](std::string_view file) { return store.Lookup("/seed/previews/" + std::string(file)); };
  return orvanti::cloud::Backend::Open(std::move(options));
}

}  // namespace

int main(int argc, char** argv) {
  const orvanti::HostConfig config = orvanti::BuildHostConfig();
  std::string no_data_dir;
  const shell::ShellOptions options = OptionsFromEnvironment(&no_data_dir);
  if (options.data_dir.empty()) return Fail(no_data_dir);
  if (auto error = MakeDataDir(options.data_dir)) return Fail(*error);

  // A window already running for this data folder takes this start's
  // request; nothing of the folder is opened here then.
  orvanti::LaunchRequest request = orvanti::LaunchRequestFrom(argc, argv);
  request.startup_id = orvanti::StartupIdFromEnvironment();
  std::unique_ptr<shell::WindowShell> window = shell::CreateWindowShell();
  auto instance = std::make_unique<orvanti::SingleInstance>(
      orvanti::InstanceName(config.bundle_identifier, options.data_dir));
  std::string unanswered;
  switch (instance->Claim(request, [w = window.get()](const orvanti::LaunchRequest& later) {
            w->Present(later.startup_id);
            if (later.search) w->RequestSearch();
          }, &unanswered)) {
    case orvanti::InstanceRole::kForwarded:
      return 0;
    case orvanti::InstanceRole::kUnanswered:
      return Fail(unanswered);
    case orvanti::InstanceRole::kAlone:
      if (!instance->note().empty()) std::fprintf(stderr, "Orvanti: %s\n", instance->note().c_str());
      break;
    case orvanti::InstanceRole::kFirst:
      break;
  }
  if (request.search) window->RequestSearch();

  // The shell's defaults, the application menu in place of its menu, and
  // the UI file store behind the app's scheme.
  window->SetMenu(orvanti::menu::BuildAppMenu(config.product_name));
  const orvanti::ui_store::Store store(orvanti::ui_store::EmbeddedBlob());
  window->SetSchemeHandler(std::string(orvanti::kAppScheme), ServeFrom(store, config.content_security_policy));

  auto opened = OpenBackend(options.data_dir, store);
  if (auto* status = std::get_if<orvanti::cloud::Status>(&opened)) return Fail(status->message);
  const auto backend = std::move(std::get<std::unique_ptr<orvanti::cloud::Backend>>(opened));

  // Host calls, and each page load's backend connection.
  auto post_main = [w = window.get()](std::function<void()> task) { w->PostToMain(std::move(task)); };
  auto router = std::make_unique<orvanti::bridge::Router>(4, post_main);
  orvanti::AddHostMethods(*router, *window);
  orvanti::PageConnectionLane lane(*backend, *router, post_main,
                                   [w = window.get()](const std::string& text) { w->SendEvent(text); });
  window->SetPageHandler([&lane] { lane.PageCommitted(); });
  window->SetCallHandler([&router, &lane](std::string text, std::function<void(std::string)> reply) {
    router->Dispatch(std::move(text), std::move(reply), lane.page());
  });

  // Run until the window is closed.
  std::optional<std::string> error = window->Run(config, options);
  instance.reset();  // the name goes with the window: a start from now on runs its own
  lane.Close();     // after the calls still queued: the last connection ends on its lane
  router.reset();   // finishes the calls under way while the backend still exists
  // Replies and events the workers finished meanwhile wait in the shell's
  // queue; they run (and release their web view references) here, on the
  // main thread.
  window->Shutdown();
  if (error) return Fail(*error);
  return 0;
}
