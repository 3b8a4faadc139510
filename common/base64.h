// Standard base64 (RFC 4648, with padding): the one codec of the C++ code.
// The embedded backend stores and answers bytes in it, the host's bridge
// carries files to the page in it. Header only, no dependencies, so the
// bridge's envelope library (which builds on its own for the fuzzer) can use
// it too. Never throws except std::bad_alloc.
#ifndef ORVANTI_COMMON_BASE64_H_
#define ORVANTI_COMMON_BASE64_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orvanti::common {

inline constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends `in` to `out` as base64 with padding, writing into `out` in place
// (within the capacity a caller reserved, if it did).
inline void AppendBase64(std::string_view in, std::string* out) {
  size_t o = out->size();
  out->resize(o + (in.size() + 2) / 3 * 4);
  char* dst = out->data();
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    dst[o++] = kBase64Alphabet[v >> 18];
    dst[o++] = kBase64Alphabet[(v >> 12) & 63];
    dst[o++] = kBase64Alphabet[(v >> 6) & 63];
    dst[o++] = kBase64Alphabet[v & 63];
  }
  if (const size_t rest = in.size() - i; rest > 0) {
    uint32_t v = uint32_t{p[i]} << 16;
    if (rest == 2) v |= uint32_t{p[i + 1]} << 8;
    dst[o++] = kBase64Alphabet[v >> 18];
    dst[o++] = kBase64Alphabet[(v >> 12) & 63];
    dst[o++] = rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    dst[o++] = '=';
  }
}

inline std::string EncodeBase64(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  AppendBase64(in, &out);
  return out;
}

// Strict: the length a multiple of 4, only the alphabet, padding ('=') only
// at the end and at most two of it. False (with `*out` unspecified) otherwise.
inline bool DecodeBase64(std::string_view in, std::string* out) {
  static const auto table = [] {
    struct Table {
      int8_t v[256];
    } t;
    memset(t.v, -1, sizeof t.v);
    for (int i = 0; i < 64; ++i) t.v[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    return t;
  }();
  if (in.size() % 4 != 0) return false;
  out->clear();
  out->reserve(in.size() / 4 * 3);
  for (size_t i = 0; i < in.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = in[i + k];
      if (c == '=') {
        if (i + 4 != in.size() || k < 2) return false;
        v[k] = 0;
        ++pad;
      } else {
        if (pad) return false;
        v[k] = table.v[static_cast<uint8_t>(c)];
        if (v[k] < 0) return false;
      }
    }
    uint32_t w = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out->push_back(static_cast<char>(w >> 16));
    if (pad < 2) out->push_back(static_cast<char>((w >> 8) & 0xFF));
    if (pad < 1) out->push_back(static_cast<char>(w & 0xFF));
  }
  return true;
}

}  // namespace orvanti::common

#endif  // ORVANTI_COMMON_BASE64_H_
