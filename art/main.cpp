// orvanti-art: draws every picture the interface's file store carries.
//
//   orvanti-art [--catalogue FILE] [--public DIR] [--icons DIR] [--jobs N]
//               [--stamp FILE] [--only PREFIX]...
//   orvanti-art --contact-sheets DIR [--catalogue FILE] [--public DIR] [--icons DIR]
//
// Without options it reads art/catalogue.json of the source tree and writes
// into ui/public/ and icons/ there. --stamp names a file touched after a
// successful run (for the build). Exit status 0 on success, 1 on failure
// (with one line on standard error), 2 on a usage error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue.h"
#include "contact_sheet.h"
#include "generate.h"

#ifndef ORVANTI_SOURCE_DIR
#define ORVANTI_SOURCE_DIR "."
#endif

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: orvanti-art [--catalogue FILE] [--public DIR] [--icons DIR] [--jobs N] [--stamp "
      "FILE] "
      "[--only PREFIX]...\n"
      "       orvanti-art --contact-sheets DIR [--catalogue FILE] [--public DIR] [--icons DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvanti::art;
  const std::string src = ORVANTI_SOURCE_DIR;
  std::string catalogue_path = src + "/art/catalogue.json";
  RunOptions opt;
  opt.public_dir = src + "/ui/public";
  opt.icons_dir = src + "/icons";
  opt.threads = DefaultThreads();
  std::string stamp, sheets;
  bool quiet = false;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--catalogue" && value(&v))
      catalogue_path = v;
    else if (a == "--public" && value(&v))
      opt.public_dir = v;
    else if (a == "--icons" && value(&v))
      opt.icons_dir = v;
    else if (a == "--stamp" && value(&v))
      stamp = v;
    else if (a == "--contact-sheets" && value(&v))
      sheets = v;
    else if (a == "--only" && value(&v))
      opt.only.push_back(v);
    else if (a == "--quiet")
      quiet = true;
    else if (a == "--jobs" && value(&v)) {
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (!end || *end || n < 1 || n > 256) return Usage();
      opt.threads = static_cast<int>(n);
    } else {
      return Usage();
    }
  }

  std::string text, error;
  {
    Bytes bytes;
    if (!ReadFile(catalogue_path, &bytes)) {
      std::fprintf(stderr, "orvanti-art: cannot read %s\n", catalogue_path.c_str());
      return 1;
    }
    text.assign(bytes.begin(), bytes.end());
  }
  Catalogue cat;
  if (!ParseCatalogue(text, &cat, &error)) {
    std::fprintf(stderr, "orvanti-art: %s: %s\n", catalogue_path.c_str(), error.c_str());
    return 1;
  }

  if (!sheets.empty()) {
    if (!WriteContactSheets(cat, opt.public_dir, opt.icons_dir, sheets, &error)) {
      std::fprintf(stderr, "orvanti-art: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }

  auto start = std::chrono::steady_clock::now();
  std::vector<Output> plan = PlanOutputs(cat);
  if (!RunPlan(plan, opt, &error)) {
    std::fprintf(stderr, "orvanti-art: %s\n", error.c_str());
    return 1;
  }
  if (!stamp.empty() && !WriteFile(stamp, Bytes{})) {
    std::fprintf(stderr, "orvanti-art: cannot write %s\n", stamp.c_str());
    return 1;
  }
  if (!quiet) {
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("orvanti-art: %zu files, %d threads, %.1f s\n", plan.size(), opt.threads, secs);
  }
  return 0;
}
