// Serve of the largest script and of one day background, against a plain
// one-shot ZSTD_decompress of the same frame into a buffer of the known size.
// Uses the embedded store when it holds the interface; otherwise synthetic
// entries of the same sizes (a 5 MB script, a 1 MB incompressible picture).
//
//   build/release/bin/ui_store_bench

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <optional>
#include <random>
#include <string>

#include "ui_store/embedded_blob.h"
#include "ui_store/pack/pack.h"
#include "ui_store/store.h"

namespace {

using orvanti::ui_store::Store;

// One payload to measure. The same content is reached by key through the store and decoded
// directly from frame, and size is what both results are checked against.
struct Subject {
  std::string label;
  std::string key;
  std::string frame;   // the stored frame (compressed again identically by the packer)
  size_t size = 0;     // decompressed size
};

// The state both benchmarks share. The synthetic store is handed a span over synthetic_blob, so
// the blob is kept beside it for the whole run.
struct Fixture {
  std::string synthetic_blob;
  Store store;
  std::vector<Subject> subjects;
  bool real = false;
};

// The fixed seed gives the same text on each run. The modulus 17 is the number of entries in words
// and has to follow that array. The loop may overshoot by part of a word or number, so resize cuts
// the text to exactly n bytes.
std::string SyntheticScript(size_t n) {
  std::mt19937 rng(1);
  std::string s;
  const char* words[] = {"function", "return", "const", "let", "this", "props", "state",
                         "dispatch", "=>", "{", "}", "(", ")", ";", "\n", "null", "undefined"};
  while (s.size() < n) {
    s += words[rng() % 17];
    s += ' ';
    s += std::to_string(rng() % 1000);
  }
  s.resize(n);
  return s;
}

// Four fixed header bytes, then seeded random bytes, which leave the compressor nothing to shrink.
std::string SyntheticJpeg(size_t n) {
  std::mt19937 rng(2);
  std::string s = "\xFF\xD8\xFF\xE0";
  while (s.size() < n) s.push_back(static_cast<char>(rng()));
  return s;
}

// Built once, on the first call, and then shared. Both branches push the script first and the
// background second, which is the order the benchmark arguments 0 and 1 rely on.
Fixture& Get() {
  static Fixture f = [] {
    Fixture f;
    const std::string bg = "/templates/0/images/backgrounds/1.jpg";
    Store embedded(orvanti::ui_store::EmbeddedBlob());
    std::string largest_js;
    size_t largest = 0;
    if (embedded.valid() && embedded.Lookup(bg)) {
      for (const std::string& k : embedded.Keys()) {
        // The length test comes first because for a key of two bytes size() - 3 would wrap around
        // and compare would throw.
        if (k.size() < 3 || k.compare(k.size() - 3, 3, ".js") != 0) continue;
        auto b = embedded.Lookup(k);
        // The comma joins both assignments under the one if. With equal sizes the first key found
        // stays.
        if (b && b->size() > largest) largest = b->size(), largest_js = k;
      }
    }
    std::string error;
    if (!largest_js.empty()) {
      f.store = embedded;
      f.real = true;
      for (const std::string& k : {largest_js, bg}) {
        std::string data = *embedded.Lookup(k);
        auto frame = orvanti::ui_store::pack::CompressFrame(
            data, orvanti::ui_store::pack::LevelFor(data), &error);
        f.subjects.push_back({k == bg ? "day background" : "largest script", k, *frame,
                              data.size()});
      }
    } else {
      std::vector<orvanti::ui_store::pack::File> files = {
          {"/static/js/2.chunk.js", SyntheticScript(5 << 20)}, {bg, SyntheticJpeg(1 << 20)}};
      f.synthetic_blob = *orvanti::ui_store::pack::PackFiles(files, 2, &error);
      f.store = Store(std::as_bytes(std::span(f.synthetic_blob.data(), f.synthetic_blob.size())));
      for (const auto& file : files) {
        auto frame = orvanti::ui_store::pack::CompressFrame(
            file.data, orvanti::ui_store::pack::LevelFor(file.data), &error);
        f.subjects.push_back({file.key == bg ? "day background (synthetic)"
                                             : "largest script (synthetic)",
                              file.key, *frame, file.data.size()});
      }
    }
    return f;
  }();
  return f;
}

void BM_Serve(benchmark::State& state) {
  Fixture& f = Get();
  const Subject& s = f.subjects[state.range(0)];
  const std::string address = std::string(orvanti::ui_store::kOrigin) + s.key;
  state.SetLabel(s.label + " " + s.key);
  for (auto _ : state) {
    auto r = f.store.Serve(address);
    // An empty or wrongly sized reply marks the run as failed, so no time is reported for it.
    if (!r || r->body.size() != s.size) state.SkipWithError("Serve failed");
    benchmark::DoNotOptimize(r);
  }
  // Counts decompressed bytes, as BM_PlainDecompress does, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size));
}

void BM_PlainDecompress(benchmark::State& state) {
  Fixture& f = Get();
  const Subject& s = f.subjects[state.range(0)];
  state.SetLabel(s.label + " " + s.key);
  // Created outside the timed loop and reused, so its setup is not measured.
  ZSTD_DCtx* d = ZSTD_createDCtx();
  // Accepts frames with a window of up to 2^27 bytes, which is 128 MiB.
  ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, 27);
  for (auto _ : state) {
    // Allocating and zero-filling the output happens inside the loop and so is part of the
    // measured time.
    std::string out(s.size, '\0');
    size_t n = ZSTD_decompressDCtx(d, out.data(), out.size(), s.frame.data(), s.frame.size());
    if (ZSTD_isError(n) || n != s.size) state.SkipWithError("ZSTD_decompress failed");
    benchmark::DoNotOptimize(out);
  }
  ZSTD_freeDCtx(d);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size));
}

// The argument is an index into Fixture::subjects.
BENCHMARK(BM_Serve)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDecompress)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
