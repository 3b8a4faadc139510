// orvanti-cloud-harness: the embedded backend over stdin/stdout.
//
// Reads one request envelope per line (docs/bridge-protocol.md) and writes
// each reply and event as one JSON line, flushed per line. Events caused by a
// request are written before its reply. Each line goes through the app's own
// host-call router with the backend registered as the app registers it
// (tools/cloud_client.h): the same strict envelope parser, and every call on
// the arrival lane, one at a time in the order sent, sign-in included.
//
// The app's remembered sign-in lives in the same database: a harness on the
// app's data directory changes it only through requests that ask to (a
// sign-in or sign-up with `remember`, `auth.resume`) or by signing that
// session out; plain sign-ins leave it alone.
//
// Environment: ORVANTI_DATA_DIR (required), ORVANTI_SEED_DIR (a folder with
// template-documents.json and previews/; when unset or missing nothing is
// seeded).
// Exits 0 at end of input once every request has been answered.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "cloud/backend.h"
#include "tools/cloud_client.h"

using orvanti::cloud::Backend;

namespace {

std::mutex out_mu;
void WriteLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(out_mu);
  fwrite(line.data(), 1, line.size(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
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
  if (seed && *seed && stat((std::string(seed) + "/template-documents.json").c_str(), &st) == 0) {
    opt.seed = orvanti::cloud::SeedFromDirectory(seed);
  } else {
    fprintf(stderr,
            "orvanti-cloud-harness: no seed folder (ORVANTI_SEED_DIR with template-documents.json); templates not "
            "seeded\n");
  }
  auto opened = Backend::Open(std::move(opt));
  if (auto* err = std::get_if<orvanti::cloud::Status>(&opened)) {
    fprintf(stderr, "orvanti-cloud-harness: %s\n", err->message.c_str());
    return 1;
  }
  auto backend = std::move(std::get<std::unique_ptr<Backend>>(opened));
  {
    orvanti::tools::CloudClient client(*backend, [](std::string event) { WriteLine(event); });
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      client.Dispatch(std::move(line), [](std::string reply) { WriteLine(reply); });
    }
  }  // every call dispatched is answered before the client is gone
  backend.reset();
  return 0;
}
