// orvanti-cloud-harness: the embedded backend over stdin/stdout.
//
// Reads one request envelope per line (docs/bridge-protocol.md) and writes
// each reply and event as one JSON line, flushed per line. Events caused by a
// request are written before its reply. Requests run in arrival order on one
// worker, except sign-in and sign-up, which run in arrival order on a second
// worker so that their password hashing does not hold up other requests.
//
// The app's remembered sign-in lives in the same database: a harness on the
// app's data directory changes it only through requests that ask to (a
// sign-in or sign-up with `remember`, `auth.resume`) or by signing that
// session out; plain sign-ins leave it alone.
//
// Environment: ORVANTI_DATA_DIR (required), ORVANTI_SEED_DIR (a folder with
// templates.json and previews/; when unset or missing nothing is seeded).
// Exits 0 at end of input once every request has been answered.
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "cloud/backend.h"

using orvanti::cloud::Backend;
using Json = nlohmann::json;

namespace {

constexpr size_t kMaxLine = 32u << 20;

std::mutex out_mu;
void WriteLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(out_mu);
  fwrite(line.data(), 1, line.size(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

std::string ErrorReply(const Json& id, const std::string& message) {
  return Json{{"id", id}, {"ok", false}, {"error", {{"code", "host/bad-request"}, {"message", message}}}}.dump();
}

}  // namespace

int main() {
  const char* data_dir = getenv("ORVANTI_DATA_DIR");
  if (!data_dir || !*data_dir) {
    fprintf(stderr, "orvanti-cloud-harness: ORVANTI_DATA_DIR must name the data directory\n");
    return 2;
  }
  orvanti::cloud::Options opt;
  opt.data_dir = data_dir;
  const char* seed = getenv("ORVANTI_SEED_DIR");
  struct stat st;
  if (seed && *seed && stat((std::string(seed) + "/templates.json").c_str(), &st) == 0) {
    opt.seed = orvanti::cloud::SeedFromDirectory(seed);
  } else {
    fprintf(stderr, "orvanti-cloud-harness: no seed folder (ORVANTI_SEED_DIR with templates.json); templates not seeded\n");
  }
  auto opened = Backend::Open(std::move(opt));
  if (auto* err = std::get_if<orvanti::cloud::Status>(&opened)) {
    fprintf(stderr, "orvanti-cloud-harness: %s\n", err->message().c_str());
    return 1;
  }
  auto backend = std::move(std::get<std::unique_ptr<Backend>>(opened));
  auto conn = backend->Connect([](std::string event) { WriteLine(event); });

  std::mutex q_mu;
  std::condition_variable q_cv;
  std::deque<Json> queues[2];  // 0: everything else, 1: sign-in and sign-up
  bool eof = false;
  auto worker = [&](int which) {
    while (true) {
      Json req;
      {
        std::unique_lock<std::mutex> lock(q_mu);
        q_cv.wait(lock, [&] { return eof || !queues[which].empty(); });
        if (queues[which].empty()) return;
        req = std::move(queues[which].front());
        queues[which].pop_front();
      }
      WriteLine(conn->Handle(req).dump(-1, ' ', false, Json::error_handler_t::replace));
    }
  };
  std::thread ordered(worker, 0), hashing(worker, 1);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (line.size() > kMaxLine) {
      WriteLine(ErrorReply(nullptr, "the request is larger than 32 MiB"));
      continue;
    }
    Json req = Json::parse(line, nullptr, false);
    if (req.is_discarded() || !req.is_object()) {
      WriteLine(ErrorReply(nullptr, "the line is not one JSON object"));
      continue;
    }
    auto m = req.find("method");
    bool slow = m != req.end() && (*m == "auth.signIn" || *m == "auth.createUser");
    {
      std::lock_guard<std::mutex> lock(q_mu);
      queues[slow ? 1 : 0].push_back(std::move(req));
    }
    q_cv.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(q_mu);
    eof = true;
  }
  q_cv.notify_all();
  ordered.join();
  hashing.join();
  conn.reset();
  backend.reset();
  return 0;
}
