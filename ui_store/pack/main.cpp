// orvanti-pack <ui build dir> <output blob>
//
// Packs every regular file under the interface's build output into the UI
// file store blob. Leaves the output untouched when its content would not
// change, so nothing downstream relinks.

#include <chrono>
#include <cstdio>
#include <string>

#include "ui_store/pack/pack.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvanti-pack <ui build dir> <output blob>\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  std::string error;
  auto blob = orvanti::ui_store::pack::PackDirectory(argv[1], 0, &error);
  if (!blob) {
    std::fprintf(stderr, "orvanti-pack: %s\n", error.c_str());
    return 1;
  }
  bool written = false;
  if (!orvanti::ui_store::pack::WriteIfChanged(argv[2], *blob, &written, &error)) {
    std::fprintf(stderr, "orvanti-pack: %s\n", error.c_str());
    return 1;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start)
                .count();
  std::printf("orvanti-pack: %s (%zu bytes) %s in %lld ms\n", argv[2], blob->size(),
              written ? "written" : "unchanged", static_cast<long long>(ms));
  return 0;
}
