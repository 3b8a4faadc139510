// The host bridge's own costs: parsing envelopes, the router's hop from the
// caller to a worker and back, and readFileBytes of a large file up to the
// reply text the page receives.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

#include "bridge/envelope.h"
#include "bridge/host_calls.h"
#include "bridge/router.h"

namespace {

using nlohmann::json;
namespace bridge = orvanti::bridge;

void BM_ParseEnvelope(benchmark::State& state) {
  const size_t payload = static_cast<size_t>(state.range(0));
  json args = {{"path", "links/abc"},
               {"fields", {{"url", {{"stringValue", "https://example.com/"}}},
                           {"blob", {{"stringValue", std::string(payload, 'A')}}}}},
               {"merge", true}};
  const std::string text = json{{"id", 1}, {"method", "store.set"}, {"args", args}, {"token", "t"}}.dump();
  for (auto _ : state) {
    auto parsed = bridge::ParseEnvelope(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseEnvelope)->Arg(64)->Arg(1 << 20);

void BM_RouterRoundTrip(benchmark::State& state) {
  bridge::Router router(4, [](std::function<void()> task) { task(); });
  router.AddWorkerMethod("ping", [](const bridge::Envelope& e) { return bridge::ValueReply(e.id, nullptr); });
  const std::string text = R"({"id":1,"method":"ping","args":{}})";
  std::mutex mu;
  std::condition_variable cv;
  for (auto _ : state) {
    bool done = false;
    router.Dispatch(text, [&](std::string) {
      std::lock_guard<std::mutex> lock(mu);
      done = true;
      cv.notify_one();
    });
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return done; });
  }
}
BENCHMARK(BM_RouterRoundTrip)->UseRealTime();

void BM_ReadFileBytes(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  char tmpl[] = "/tmp/orvanti-read-bench.XXXXXX";
  const int fd = ::mkstemp(tmpl);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  ::close(fd);
  {
    std::string bytes(size, '\0');
    std::mt19937 rng(1);
    for (auto& c : bytes) c = static_cast<char>(rng());
    std::ofstream(tmpl, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const int64_t how = state.range(1);
  for (auto _ : state) {
    if (how == 2) {
      // What the host does for readFileBytes: the file encoded into the
      // reply text as it is read.
      auto reply = bridge::ReadFileBytesReplyText(1, tmpl);
      benchmark::DoNotOptimize(reply);
      continue;
    }
    auto data = bridge::ReadFileBytes(tmpl);
    if (how == 1) {  // the whole file first, then its reply text
      std::string reply = bridge::BytesValueReplyText(1, std::get<std::string>(data));
      benchmark::DoNotOptimize(reply);
    } else {
      benchmark::DoNotOptimize(data);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  std::remove(tmpl);
}
// Second argument: 0 = read only, 1 = read, then the reply text, 2 = the
// reply text made while reading (the host's way).
BENCHMARK(BM_ReadFileBytes)
    ->Args({20 << 20, 0})
    ->Args({20 << 20, 1})
    ->Args({20 << 20, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
