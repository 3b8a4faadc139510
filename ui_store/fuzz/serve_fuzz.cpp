// libFuzzer target: arbitrary request addresses into Store::Serve over a small
// fixture store. Checks that every answer is one of the store's entries with
// a non-empty content type, and that the decoded path handling never breaks
// UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui_store/pack/pack.h"
#include "ui_store/store.h"

namespace {

using orvanti::ui_store::Store;

const std::string& Blob() {
  static const std::string blob = [] {
    using namespace std::string_literals;
    std::string error;
    auto b = orvanti::ui_store::pack::PackFiles(
        {
            {"/index.html", "<!doctype html><div id=\"root\"></div>"},
            {"/img/logo.png", "\x89PNG\r\n\x1A\nlogo"},
            {"/static/js/main.js", "console.log(1)"},
            {"/a b/\xC3\xB1.css", "body{}"},
            {"/docs/index.html", "<p>docs</p>"},
            {"/\xEF\xBF\xBD", "replacement"},
            {"/%", "percent"},
        },
        1, &error);
    if (!b) std::abort();
    return *b;
  }();
  return blob;
}

// An independent check of well-formed UTF-8 (code points, not byte tables).
bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    uint32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c >> 6) != 2) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Store store(std::as_bytes(std::span(Blob().data(), Blob().size())));
  static const std::vector<std::string> bodies = [] {
    std::vector<std::string> v;
    for (const std::string& k : store.Keys()) v.push_back(*store.Lookup(k));
    return v;
  }();
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // As given, and behind the app's origin so that the path handling is reached.
  for (const std::string& address :
       {std::string(input), std::string(orvanti::ui_store::kOrigin) + std::string(input)}) {
    auto r = store.Serve(address);
    if (!r) continue;
    if (r->content_type.empty()) std::abort();
    bool known = false;
    for (const std::string& body : bodies) known = known || body == r->body;
    if (!known) std::abort();
  }

  // Decoding always yields well-formed UTF-8.
  std::string decoded = orvanti::ui_store::PercentDecodeUtf8(input);
  if (!ValidUtf8(decoded)) std::abort();
  return 0;
}
