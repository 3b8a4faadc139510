// The host's entry point: builds the configuration and the menu, attaches the
// UI file store, the embedded backend and the host calls, and hands them to
// the window shell. The one command-line option is `--firebase-config FILE`
// (cloud_choice.h); every other argument is ignored.
//
// Environment (never needed by users):
//   ORVANTI_DATA_DIR       all state lives here instead of the XDG data dir
//   ORVANTI_AUTOMATION=1   accept a WebDriver session (WebKitWebDriver)
//   ORVANTI_BENCH_EXIT_WHEN_DRAWN=1, ORVANTI_BENCH_REPORT_DRAWN=1,
//   ORVANTI_BENCH_ACCELERATION=never|always|default
//                          switches for the benchmarks in bench/

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/cloud_choice_calls.h"
#include "bridge/envelope.h"
#include "bridge/host_calls.h"
#include "bridge/router.h"
#include "cloud_choice.h"
#include "host_config.h"
#include "menu.h"
#include "shell/window_shell.h"

#ifdef ORVANTI_HAVE_UI_STORE
#include "ui_store/embedded_blob.h"
#include "ui_store/store.h"
#endif
#ifdef ORVANTI_HAVE_CLOUD
#include "bridge/cloud_calls.h"
#include "cloud/backend.h"
#else
#include <glib.h>
#endif

namespace {

using nlohmann::json;
namespace bridge = orvanti::bridge;

int Fail(const std::string& cause) {
  std::fprintf(stderr, "Orvanti could not be run: %s\n", cause.c_str());
  return 1;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// $ORVANTI_DATA_DIR, else $XDG_DATA_HOME/orvanti, else ~/.local/share/orvanti:
// the backend's own lookup, so the app and the backend's tools always agree.
// Empty, with the reason in `error`, when no home directory can be found.
std::filesystem::path DataDir(std::string* error) {
#ifdef ORVANTI_HAVE_CLOUD
  return orvanti::cloud::DefaultDataDir(error);
#else
  (void)error;
  if (auto dir = Env("ORVANTI_DATA_DIR"); !dir.empty()) return dir;
  return std::filesystem::path(g_get_user_data_dir()) / "orvanti";  // a host built without the backend
#endif
}

json ErrorOf(const bridge::Envelope& env, const bridge::HostError& e) {
  return bridge::ErrorReply(env.id, e.code, e.message);
}

// The program until its window is closed; `restart` is set when the page
// asked to start again (restartApp).
int RunApp(int argc, char** argv, bool& restart) {
  orvanti::HostConfig config = orvanti::BuildHostConfig();
  // The cloud the page uses, and the policy that lets it reach that cloud.
  namespace choice = orvanti::cloud_choice;
  const std::filesystem::path cloud_file = choice::DefaultConfigFile([](const char* n) { return Env(n); });
  const choice::CloudChoice cloud = choice::ReadCloudChoice(choice::FirebaseConfigArgument(argc, argv), cloud_file);
  if (cloud.backend == choice::Backend::kUnusable) {
    std::fprintf(stderr, "orvanti: the cloud configuration %s cannot be used: %s\n", cloud.file.c_str(),
                 cloud.problem.message.c_str());
  }
  config.content_security_policy = choice::ContentSecurityPolicyFor(config.content_security_policy, cloud);

  // 1. The shell's defaults; 2. the application menu in place of its menu.
  std::unique_ptr<orvanti::shell::WindowShell> shell = orvanti::shell::CreateWindowShell();
  shell->SetMenu(orvanti::menu::BuildAppMenu(config.product_name));

  orvanti::shell::ShellOptions options;
  std::string no_data_dir;
  options.data_dir = DataDir(&no_data_dir);
  if (options.data_dir.empty()) return Fail(no_data_dir);
  options.automation = Env("ORVANTI_AUTOMATION") == "1";
  options.exit_when_drawn = Env("ORVANTI_BENCH_EXIT_WHEN_DRAWN") == "1";
  options.report_drawn = Env("ORVANTI_BENCH_REPORT_DRAWN") == "1";
  if (const auto accel = Env("ORVANTI_BENCH_ACCELERATION"); accel == "always") {
    options.acceleration = orvanti::shell::Acceleration::kAlways;
  } else if (accel == "default") {
    options.acceleration = orvanti::shell::Acceleration::kDefault;
  }
  // Private from the start: it holds the account database and the web view's
  // storage (the backend also repairs the modes of an existing one).
  std::error_code ec;
  if (options.data_dir.has_parent_path()) std::filesystem::create_directories(options.data_dir.parent_path(), ec);
  if (::mkdir(options.data_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Fail("the data folder " + options.data_dir.string() + " cannot be made: " + std::strerror(errno));
  }

  // 3. The UI file store.
#ifdef ORVANTI_HAVE_UI_STORE
  const orvanti::ui_store::Store store(orvanti::ui_store::EmbeddedBlob());
  shell->SetSchemeHandler(std::string(orvanti::kAppScheme), [&store, document = choice::ChoiceDocument(cloud)](
                                                                std::string_view uri)
                                         -> std::optional<orvanti::shell::SchemeAnswer> {
    if (choice::IsChoiceDocumentAddress(uri)) return orvanti::shell::SchemeAnswer{document, "application/json"};
    auto response = store.Serve(uri);
    if (!response) return std::nullopt;
    return orvanti::shell::SchemeAnswer{std::move(response->body), std::move(response->content_type)};
  });
#else
  shell->SetSchemeHandler(std::string(orvanti::kAppScheme), [](std::string_view) -> std::optional<orvanti::shell::SchemeAnswer> {
    return orvanti::shell::SchemeAnswer{"<!doctype html><title>Orvanti</title>", "text/html; charset=utf-8"};
  });
#endif

  // The embedded backend; one connection per page load.
#ifdef ORVANTI_HAVE_CLOUD
  orvanti::cloud::Options cloud_options;
  cloud_options.data_dir = options.data_dir;
#ifdef ORVANTI_HAVE_UI_STORE
  cloud_options.seed.documents = [&store]() { return store.Lookup("/seed/template-documents.json"); };
  cloud_options.seed.preview = [&store](std::string_view file) {
    return store.Lookup("/seed/previews/" + std::string(file));
  };
#endif
  auto opened = orvanti::cloud::Backend::Open(std::move(cloud_options));
  if (auto* status = std::get_if<orvanti::cloud::Status>(&opened)) return Fail(status->message());
  std::unique_ptr<orvanti::cloud::Backend> backend =
      std::move(std::get<std::unique_ptr<orvanti::cloud::Backend>>(opened));
#endif

  // Host calls.
  orvanti::shell::WindowShell* shell_ptr = shell.get();
  auto router_owner = std::make_unique<bridge::Router>(
      4, [shell_ptr](std::function<void()> task) { shell_ptr->PostToMain(std::move(task)); });
  bridge::Router& router = *router_owner;
  router.AddWorkerMethod("openPath", [](const bridge::Envelope& env) -> bridge::Router::WorkerResult {
    auto path = bridge::PathArgument(env.args);
    if (auto* e = std::get_if<bridge::HostError>(&path)) return ErrorOf(env, *e);
    if (auto e = bridge::OpenPath(std::get<std::string>(path))) return ErrorOf(env, *e);
    return bridge::ValueReply(env.id, nullptr);
  });
  // One at a time, each read only once the replies before it have (nearly)
  // all reached the page: large files follow each other instead of adding up
  // in memory. The file is encoded into its reply text as it is read, so a
  // read holds the text and one block, never the bytes and their base64 too.
  router.AddWorkerMethod("readFileBytes", [shell_ptr](const bridge::Envelope& env) -> bridge::Router::WorkerResult {
    auto path = bridge::PathArgument(env.args);
    if (auto* e = std::get_if<bridge::HostError>(&path)) return ErrorOf(env, *e);
    shell_ptr->WaitForReplyRoom(size_t{16} << 20, std::chrono::seconds(60));
    auto text = bridge::ReadFileBytesReplyText(env.id, std::get<std::string>(path));
    if (auto* e = std::get_if<bridge::HostError>(&text)) return ErrorOf(env, *e);
    return bridge::Router::ReplyText{std::move(std::get<std::string>(text))};
  }, bridge::Router::Order::kQueued);
  router.AddInlineMethod("showOpenDialog", [shell_ptr](const bridge::Envelope& env, bridge::Settle settle) {
    auto parsed = bridge::ParseOpenDialogOptions(env.args);
    if (auto* e = std::get_if<bridge::HostError>(&parsed)) {
      settle(ErrorOf(env, *e));
      return;
    }
    auto& opts = std::get<bridge::OpenDialogOptions>(parsed);
    const int64_t id = env.id;
    shell_ptr->ShowOpenDialog({std::move(opts.extensions), opts.directory},
                              [id, settle](std::optional<std::string> path) {
                                settle(bridge::ValueReply(id, path ? json(*path) : json(nullptr)));
                              });
  });

  bridge::AddCloudChoiceMethods(router, cloud_file, [shell_ptr, &restart] {
    restart = true;
    shell_ptr->CloseWindow();
  });

  // Which page load is current: counted on the main thread at every main
  // frame commit (before any call of that document arrives). Each call
  // carries the count of the page that sent it.
  uint64_t page = 0;
#ifdef ORVANTI_HAVE_CLOUD
  // The current page's connection. Owned by the router's arrival lane: it is
  // made, replaced, used and destroyed only there, so the main thread never
  // waits on the backend's lock (held across SQLite busy waits and while the
  // change watcher re-runs subscriptions). A switch is queued on that lane at
  // each commit, after every call of the previous page already queued and
  // before any call of the new page; a call of an earlier page that reaches
  // the lane after the switch is refused, never run on the new connection.
  struct LaneConnection {
    std::unique_ptr<orvanti::cloud::Connection> connection;
    uint64_t page = 0;
  };
  auto lane_connection = std::make_shared<LaneConnection>();
  auto cloud_handler = [lane_connection](const bridge::Envelope& env) -> json {
    if (env.page != lane_connection->page) {
      return bridge::ErrorReply(env.id, "host/unavailable", "The page that made this call is gone.");
    }
    if (!lane_connection->connection) {
      return bridge::ErrorReply(env.id, "host/unavailable", "The backend is not connected.");
    }
    return bridge::HandleCloudCall(*lane_connection->connection, env);
  };
  // One at a time in the order sent (cloud_calls.h).
  bridge::AddCloudMethods(router, cloud_handler);
#endif
  shell->SetPageHandler([&]() {
    const uint64_t current = ++page;
#ifdef ORVANTI_HAVE_CLOUD
    auto sink = [shell_ptr, current, &page](std::string event_json) {
      shell_ptr->PostToMain([shell_ptr, current, &page, text = std::move(event_json)] {
        if (current == page) shell_ptr->SendEvent(text);
      });
    };
    orvanti::cloud::Backend* backend_ptr = backend.get();
    router.PostInOrder([lane_connection, backend_ptr, current, sink = std::move(sink)]() mutable {
      // The previous page's subscriptions end first; then the new page's
      // connection. A failure leaves no connection: its calls get
      // "not connected".
      lane_connection->connection.reset();
      lane_connection->page = current;
      try {
        lane_connection->connection = backend_ptr->Connect(std::move(sink));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "orvanti: the backend connection could not be made: %s\n", e.what());
      }
    });
#endif
  });

  shell->SetCallHandler([&router, &page](std::string text, std::function<void(std::string)> reply) {
    router.Dispatch(std::move(text), std::move(reply), page);
  });

  // 4. Run until the window is closed.
  std::optional<std::string> error = shell->Run(config, options);
#ifdef ORVANTI_HAVE_CLOUD
  // After the calls still queued: the last connection ends on its lane.
  router.PostInOrder([lane_connection] {
    lane_connection->connection.reset();
    lane_connection->page = 0;
  });
#endif
  router_owner.reset();  // finishes the calls under way while the backend still exists
  // Replies and events the workers finished meanwhile wait in the shell's
  // queue; they run (and release their web view references) here, on the
  // main thread.
  shell->Shutdown();
  if (error) return Fail(*error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool restart = false;
  const int status = RunApp(argc, argv, restart);
  // Everything of the first run is closed by now (the backend's database too).
  if (status == 0 && restart) return Fail(orvanti::cloud_choice::StartAgain(
      orvanti::cloud_choice::RestartArguments(argc, argv)));
  return status;
}
