// orvanti-store: looks inside the UI file store embedded in this binary (the
// same blob the app is linked with).
//
//   orvanti-store list        every key, one per line, sorted
//   orvanti-store cat KEY     the entry's decompressed bytes on stdout;
//                             exit 1 with a message on stderr when KEY is
//                             absent or cannot be decoded

#include <cstdio>
#include <string>
#include <string_view>

#include "ui_store/embedded_blob.h"
#include "ui_store/store.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: orvanti-store list\n       orvanti-store cat KEY\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using orvanti::ui_store::Store;
  if (argc < 2) return Usage();
  std::string_view cmd = argv[1];
  Store store(orvanti::ui_store::EmbeddedBlob());
  if (!store.valid()) {
    std::fprintf(stderr, "orvanti-store: the embedded store is unusable: %s\n", store.error());
    return 1;
  }
  if (cmd == "list" && argc == 2) {
    for (const std::string& k : store.Keys()) std::printf("%s\n", k.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (cmd == "cat" && argc == 3) {
    auto bytes = store.Lookup(argv[2]);
    if (!bytes) {
      std::fprintf(stderr, "orvanti-store: no such entry: %s\n", argv[2]);
      return 1;
    }
    if (std::fwrite(bytes->data(), 1, bytes->size(), stdout) != bytes->size() ||
        std::fflush(stdout) != 0) {
      std::fprintf(stderr, "orvanti-store: cannot write to standard output\n");
      return 1;
    }
    return 0;
  }
  return Usage();
}
