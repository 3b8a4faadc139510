// One window per data folder: what a start asks for on the command line, and
// the name on the session bus under which the first start of a data folder
// runs (GApplication's unique name). A later start on the same folder finds
// that name taken, hands its request to the running process and ends; starts
// on other folders (tests with data folders of their own) run side by side.
// Without a session bus every start runs on its own.
//
// The later start never opens the data folder's backend or the web view's
// storage: it is done before either is touched.

#ifndef ORVANTI_MAIN_SINGLE_INSTANCE_H_
#define ORVANTI_MAIN_SINGLE_INSTANCE_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvanti {

// What a start asks of the window: come forward (always), and open the
// board's search line (`--search`). `startup_id` is the launcher's startup
// notification id or activation token (DESKTOP_STARTUP_ID,
// XDG_ACTIVATION_TOKEN), which lets the window manager give the window the
// focus; empty when the start has none.
struct LaunchRequest {
  bool search = false;
  std::string startup_id;
};

// The request among the command-line arguments; other arguments are ignored.
// The startup id is left empty (StartupIdFromEnvironment).
LaunchRequest LaunchRequestFrom(int argc, const char* const* argv);

// The launcher's startup id from the environment, or empty.
std::string StartupIdFromEnvironment();

// The instance name for `data_dir`: `bundle_id` followed by one element made
// of a fixed 64-bit hash of the folder's absolute path with symbolic links
// and "."/".." resolved (as far as the path exists), so every spelling of one
// folder gives one name. A valid D-Bus well-known name and application id
// whenever `bundle_id` is one.
std::string InstanceName(std::string_view bundle_id, const std::filesystem::path& data_dir);

// How a start goes on after Claim.
enum class InstanceRole {
  kFirst,       // this process runs the window; later starts reach the handler
  kAlone,       // no session bus (or it refused the name): runs on its own
  kForwarded,   // the running process took the request: end with status 0
  kUnanswered,  // a process holds the name but did not take the request
};

// The name on the session bus, held from Claim until destruction. Main
// thread only; the handler runs on the main loop (GLib's default context).
class SingleInstance {
 public:
  using Handler = std::function<void(const LaunchRequest&)>;

  explicit SingleInstance(std::string name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the name for this process, or hands `request` to the process that
  // holds it and waits for its answer. As kFirst, `on_request` gets every
  // later start's request. As kUnanswered, the cause is in `error` (the
  // caller ends with an error then; nothing was opened).
  InstanceRole Claim(const LaunchRequest& request, Handler on_request, std::string* error);

  // A note for standard error when Claim gave kAlone because the bus refused
  // (empty when there simply is no session bus).
  const std::string& note() const { return note_; }

 private:
  struct Application;
  std::optional<std::string> Forward(const LaunchRequest& request, bool* timed_out);

  std::string name_;
  Handler handler_;
  Application* app_ = nullptr;
  std::string note_;
};

}  // namespace orvanti

#endif  // ORVANTI_MAIN_SINGLE_INSTANCE_H_
