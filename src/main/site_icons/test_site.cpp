/*
 * Runs a libsoup server on a thread with its own main context and answers requests from a table
 * that tests fill. The constructor blocks until that thread reports its port; from then on
 * Handle() runs there for incoming requests, records them, copies the matching answer and sends it
 * with Respond(), at once or from a timer. The table and the record are shared with the calling
 * threads under `mu_`. The destructor stops the loop from inside and joins the thread before it
 * frees the loop and the context.
 */
#include "site_icons/test_site.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <future>

namespace orvanti::site_icons::testing {
namespace {

void Respond(SoupServerMessage* message, const Answer& answer) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (answer.chunked) {
    soup_server_message_set_status(message, answer.status, nullptr);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(headers, answer.content_type.c_str(), nullptr);
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    // Pieces of 64 KiB: a body of 150000 bytes goes out as 65536, 65536 and 18928; an empty one
    // adds no piece.
    const size_t step = 64 * 1024;
    for (size_t at = 0; at < answer.body.size(); at += step) {
      const size_t n = std::min(step, answer.body.size() - at);
      soup_message_body_append(body, SOUP_MEMORY_COPY, answer.body.data() + at, n);
    }
    soup_message_body_complete(body);
    return;
  }
  soup_server_message_set_status(message, answer.status, nullptr);
  soup_server_message_set_response(message, answer.content_type.c_str(), SOUP_MEMORY_COPY,
                                   answer.body.data(), answer.body.size());
}

// What a postponed answer needs after Handle() has returned: a reference on the message and a copy
// of the answer.
struct Delayed {
  SoupServerMessage* message;
  Answer answer;
};

}  // namespace

std::filesystem::path MakeTempDir() {
  std::string dir = (std::filesystem::temp_directory_path() / "site_icons_test.XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return {};
  return dir;
}

TestSite::TestSite(const std::filesystem::path& certificate_dir) {
  GTlsCertificate* certificate = nullptr;
  if (!certificate_dir.empty()) {
    const auto key = certificate_dir / "key.pem", cert = certificate_dir / "cert.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                                key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
    // An early return leaves `port_` at 0 and `loop_` null: ok() is false and the destructor has
    // no thread to stop.
    if (std::system(command.c_str()) != 0) return;
    certificate = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), nullptr);
    if (certificate == nullptr) return;
    https_ = true;
  }
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::promise<int> ready;
  auto port = ready.get_future();
  thread_ = std::thread([this, certificate, &ready] {
    // Has to come before the server is made and listens, because libsoup attaches its sources to
    // the thread's default context; Handle() then runs on this thread.
    g_main_context_push_thread_default(context_);
    server_ = certificate != nullptr ? soup_server_new("tls-certificate", certificate, nullptr)
                                     : soup_server_new(nullptr, nullptr);
    if (certificate != nullptr) g_object_unref(certificate);
    soup_server_add_handler(server_, nullptr, reinterpret_cast<SoupServerCallback>(&TestSite::Handle),
                            this, nullptr);
    int got = 0;
    const auto options = static_cast<SoupServerListenOptions>(
        SOUP_SERVER_LISTEN_IPV4_ONLY | (https_ ? SOUP_SERVER_LISTEN_HTTPS : 0));
    // Port 0 lets the system choose, so the real number is read back from the server's URI. On
    // failure 0 is still handed over, or the constructor would wait for good.
    if (soup_server_listen_local(server_, 0, options, nullptr)) {
      GSList* uris = soup_server_get_uris(server_);
      if (uris != nullptr) got = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ready.set_value(got);
    g_main_loop_run(loop_);
    soup_server_disconnect(server_);
    g_object_unref(server_);
    // Answers still delayed are dropped with their messages.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  });
  port_ = port.get();
}

TestSite::~TestSite() {
  if (loop_ != nullptr) {
    GMainLoop* loop = loop_;
    // The quit is queued in the context instead of called here: the port is handed over before the
    // loop runs, and a quit that came in between would be forgotten when the loop starts.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(quit, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; },
                          loop, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
}

std::string TestSite::origin() const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void TestSite::Serve(const std::string& path, Answer answer) {
  std::lock_guard lock(mu_);
  answers_[path] = std::move(answer);
}

void TestSite::Redirect(const std::string& path, const std::string& location, int status) {
  Answer answer;
  answer.status = status;
  answer.headers = {{"Location", location}};
  Serve(path, std::move(answer));
}

void TestSite::Forget(const std::string& path) {
  std::lock_guard lock(mu_);
  answers_.erase(path);
}

void TestSite::ForgetAll() {
  std::lock_guard lock(mu_);
  answers_.clear();
}

std::vector<SeenRequest> TestSite::requests() const {
  std::lock_guard lock(mu_);
  // A copy, since the server thread may add to the record meanwhile.
  return seen_;
}

// Requests are recorded before the answer is looked up, so those that got a 404 count too.
int TestSite::Hits(const std::string& path) const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const auto& r : seen_) n += r.path == path ? 1 : 0;
  return n;
}

void TestSite::Handle(SoupServer*, void* msg, const char* path, void*, void* data) {
  auto* self = static_cast<TestSite*>(data);
  auto* message = static_cast<SoupServerMessage*>(msg);
  SeenRequest seen;
  seen.path = path;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
  const char* name;
  const char* value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    gchar* lower = g_ascii_strdown(name, -1);
    seen.headers[lower] = value;
    g_free(lower);
  }
  Answer answer;
  bool found = false;
  {
    std::lock_guard lock(self->mu_);
    self->seen_.push_back(std::move(seen));
    auto it = self->answers_.find(path);
    if (it != self->answers_.end()) {
      answer = it->second;
      found = true;
    }
  }
  if (!found) {
    answer.status = 404;
    answer.body = "<!doctype html><title>Not found</title>";
  }
  if (answer.delay.count() <= 0) {
    Respond(message, answer);
    return;
  }
  // Without the pause libsoup would send the response as soon as this handler returns, before it
  // has been filled in.
  soup_server_message_pause(message);
  auto* delayed = new Delayed{SOUP_SERVER_MESSAGE(g_object_ref(message)), std::move(answer)};
  GSource* timer = g_timeout_source_new(static_cast<guint>(delayed->answer.delay.count()));
  // The second function runs when the source is destroyed, whether the timer fired or the context
  // went first, and so frees `delayed` once.
  g_source_set_callback(
      timer,
      [](gpointer p) {
        auto* d = static_cast<Delayed*>(p);
        Respond(d->message, d->answer);
        soup_server_message_unpause(d->message);
        return G_SOURCE_REMOVE;
      },
      delayed,
      [](gpointer p) {
        auto* d = static_cast<Delayed*>(p);
        g_object_unref(d->message);
        delete d;
      });
  // Attached to the context of this thread; g_timeout_add would use the global default one, which
  // this thread does not run.
  g_source_attach(timer, g_main_context_get_thread_default());
  g_source_unref(timer);
}

}  // namespace orvanti::site_icons::testing
