// For tests and benchmarks: a real HTTP server on 127.0.0.1 (a free port the
// system picks), run by libsoup on a thread of its own, that stands for the
// websites. Each path answers as told; every request is recorded.

#ifndef ORVANTI_MAIN_SITE_ICONS_TEST_SITE_H_
#define ORVANTI_MAIN_SITE_ICONS_TEST_SITE_H_

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace orvanti::site_icons::testing {

struct Answer {
  int status = 200;
  std::string content_type = "text/html";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // before the answer starts
  bool chunked = false;                // no Content-Length: the body in chunks
};

struct SeenRequest {
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};

// A new private folder under the system's temporary folder; empty on failure.
std::filesystem::path MakeTempDir();

class TestSite {
 public:
  // Plain HTTP; with `certificate_dir`, HTTPS with a self-signed certificate
  // made there (needs the openssl command; ok() is false without it).
  explicit TestSite(const std::filesystem::path& certificate_dir = {});
  ~TestSite();
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  bool ok() const { return port_ != 0; }
  // "http://127.0.0.1:PORT" (or https).
  std::string origin() const;

  // Thread-safe. A path not served answers 404.
  void Serve(const std::string& path, Answer answer);
  void Redirect(const std::string& path, const std::string& location, int status = 302);
  void Forget(const std::string& path);
  void ForgetAll();

  std::vector<SeenRequest> requests() const;
  int Hits(const std::string& path) const;

 private:
  static void Handle(SoupServer*, void* message, const char* path, void* query, void* self);

  bool https_ = false;
  int port_ = 0;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  SoupServer* server_ = nullptr;
  std::thread thread_;
  mutable std::mutex mu_;
  std::map<std::string, Answer> answers_;
  std::vector<SeenRequest> seen_;
};

}  // namespace orvanti::site_icons::testing

#endif  // ORVANTI_MAIN_SITE_ICONS_TEST_SITE_H_
