/*
 * Answers request addresses from a blob of compressed files held in memory. The constructor checks
 * the header and each index record once, and the later methods rely on that and read records
 * without checks of their own. Serve turns an address into a key and tries up to three keys
 * through Lookup, which finds the record by binary search and decodes its frame. The content type
 * comes from the decoded bytes if they carry a known signature, else from the key. Store keeps
 * only a view, so the blob must outlive it.
 */
#include "ui_store/store.h"

#include <algorithm>
#include <cstdint>

#include "ui_store/blob_format.h"
#include "ui_store/frame.h"

namespace orvanti::ui_store {
namespace {

// The size test comes first because the subtraction would wrap around for a string shorter than
// the suffix.
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Returns -1 for anything but a hex digit, which PercentDecodeUtf8 treats as a broken escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Replaces every ill-formed UTF-8 subpart of `in` by one U+FFFD (the
// "maximal subpart" practice of the Unicode standard, as browsers decode).
std::string SanitizeUtf8(std::string_view in) {
  std::string out;
  // Only a first guess: one bad byte turns into three, so the result can be longer than the input.
  out.reserve(in.size());
  size_t i = 0;
  const size_t n = in.size();
  auto byte = [&](size_t k) { return static_cast<uint8_t>(in[k]); };
  while (i < n) {
    uint8_t b = byte(i);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    size_t need;            // continuation bytes after the lead
    // Only the first continuation byte has a narrower range for some leads; later ones take 80 to
    // BF.
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the first continuation
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b == 0xE0) {
      // A second byte below A0 would encode a value under U+0800, which fits in two bytes.
      need = 2, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      need = 2;
    } else if (b == 0xED) {
      need = 2, hi = 0x9F;  // no surrogates
    } else if (b == 0xF0) {
      need = 3, lo = 0x90;  // no overlong forms
    } else if (b >= 0xF1 && b <= 0xF3) {
      need = 3;
    } else if (b == 0xF4) {
      need = 3, hi = 0x8F;  // nothing above U+10FFFF
    } else {
      out.append(kReplacement);  // stray continuation, C0, C1, F5..FF
      ++i;
      continue;
    }
    // k ends at need + 1 if all continuation bytes fit, otherwise at the first one that is missing
    // or out of range.
    size_t k = 1;
    for (; k <= need; ++k) {
      if (i + k >= n) break;
      uint8_t c = byte(i + k);
      uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (c < l || c > h) break;
    }
    if (k > need) {
      out.append(in.substr(i, need + 1));
      i += need + 1;
    } else {
      out.append(kReplacement);
      // E2 82 41 stops at k = 2: one U+FFFD replaces E2 82 and 41 is then read as "A". ED A0 80
      // stops at k = 1, and A0 and 80 follow as stray bytes, which makes three U+FFFD.
      i += k;  // the offending byte starts the next round
    }
  }
  return out;
}

bool HasPrefix(std::span<const std::byte> b, std::string_view sig, size_t at = 0) {
  // Input too short for the signature is just no match, so empty data is valid here.
  if (b.size() < at + sig.size()) return false;
  return std::memcmp(b.data() + at, sig.data(), sig.size()) == 0;
}

}  // namespace

// Works in two passes, because a character may be spread over several escapes: "%C3%B1" first
// becomes the bytes C3 B1 and only then can be judged as one letter. The replacement put in for a
// broken escape is valid UTF-8 and passes the second step unchanged.
std::string PercentDecodeUtf8(std::string_view s) {
  std::string bytes;
  bytes.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      bytes.push_back(s[i]);
      continue;
    }
    // The bounds are tested before each read, so "%4" at the end gives -1 for the second digit and
    // becomes U+FFFD followed by "4".
    int h = i + 1 < s.size() ? HexValue(s[i + 1]) : -1;
    int l = i + 2 < s.size() ? HexValue(s[i + 2]) : -1;
    if (h < 0 || l < 0) {
      bytes.append(kReplacement);  // the '%' alone; what follows is read as usual
      continue;
    }
    bytes.push_back(static_cast<char>(h * 16 + l));
    // Skips the two digits; the loop's own increment skips the '%'.
    i += 2;
  }
  return SanitizeUtf8(bytes);
}

std::string_view SniffContentType(std::span<const std::byte> b) {
  using namespace std::string_view_literals;
  if (HasPrefix(b, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (HasPrefix(b, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
  if (HasPrefix(b, "GIF87a"sv) || HasPrefix(b, "GIF89a"sv)) return "image/gif";
  // RIFF is a general container, used for WAV too. Its four-byte size fills offsets 4 to 7, so the
  // format name is looked for at 8.
  if (HasPrefix(b, "RIFF"sv) && HasPrefix(b, "WEBP"sv, 8)) return "image/webp";
  // The sv suffix matters: without it the literal would end at its first zero byte, and the empty
  // prefix would match any data.
  if (HasPrefix(b, "\x00\x00\x01\x00"sv) || HasPrefix(b, "\x00\x00\x02\x00"sv))
    return "image/x-icon";
  if (HasPrefix(b, "wOFF"sv)) return "font/woff";
  if (HasPrefix(b, "wOF2"sv)) return "font/woff2";
  if (HasPrefix(b, "\x00\x01\x00\x00"sv)) return "font/ttf";
  if (HasPrefix(b, "OTTO"sv)) return "font/otf";
  if (HasPrefix(b, "%PDF-"sv)) return "application/pdf";
  return {};
}

std::string_view SniffContentType(std::string_view bytes) {
  return SniffContentType(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

std::string_view ContentTypeForPath(std::string_view path) {
  // Asks KindForPath so that the script extensions are listed in one place. Matching is
  // case-sensitive.
  if (KindForPath(path) == Kind::kScript) return "text/javascript; charset=utf-8";
  if (EndsWith(path, ".css")) return "text/css; charset=utf-8";
  if (EndsWith(path, ".json")) return "application/json";
  if (EndsWith(path, ".svg")) return "image/svg+xml";
  return "text/html; charset=utf-8";  // ".html" and anything else
}

Kind KindForPath(std::string_view path) {
  if (EndsWith(path, ".js") || EndsWith(path, ".cjs") || EndsWith(path, ".mjs"))
    return Kind::kScript;
  if (EndsWith(path, ".html")) return Kind::kDocument;
  return Kind::kOther;
}

Store::Store(std::span<const std::byte> blob) {
  using namespace format;
  if (blob.empty()) return;  // error_ stays "empty blob"
  if (blob.size() < kHeaderSize ||
      std::memcmp(blob.data(), kMagic.data(), kMagic.size()) != 0) {
    error_ = "not a UI store blob (bad magic)";
    return;
  }
  uint64_t count = ReadU32(blob.data() + 8);
  // Dividing the space that is left avoids a product that could overflow. The test above
  // guarantees that the subtraction does not wrap.
  if (count > (blob.size() - kHeaderSize) / kRecordSize) {
    error_ = "index runs past the end of the blob";
    return;
  }
  blob_ = blob;
  count_ = static_cast<size_t>(count);
  // A null error_ marks the store as valid; the loop sets it again at the first bad record.
  error_ = nullptr;
  std::string_view prev;
  for (size_t i = 0; i < count_; ++i) {
    const std::byte* r = blob.data() + kHeaderSize + i * kRecordSize;
    uint64_t key_off = ReadU64(r), frame_off = ReadU64(r + 8);
    uint64_t key_len = ReadU32(r + 16), frame_len = ReadU32(r + 20);
    // Offset first, then length against the remainder: adding the two 64-bit values could wrap and
    // let a huge offset pass.
    if (key_off > blob.size() || key_len > blob.size() - key_off ||
        frame_off > blob.size() || frame_len > blob.size() - frame_off) {
      error_ = "index record points outside the blob";
      break;
    }
    std::string_view key(reinterpret_cast<const char*>(blob.data() + key_off), key_len);
    if (key.empty() || key[0] != '/') {
      error_ = "key does not begin with '/'";
      break;
    }
    // Strict order rules out duplicates as well, and Find depends on it.
    if (i > 0 && !(prev < key)) {
      error_ = "keys are not sorted strictly ascending";
      break;
    }
    prev = key;
  }
  // One bad record empties the whole store, so lookups then find nothing instead of reading
  // unchecked offsets.
  if (error_ != nullptr) {
    blob_ = {};
    count_ = 0;
  }
}

// Needs i < count_. The key and frame returned are views into the blob, not copies.
Store::Entry Store::EntryAt(size_t i) const {
  using namespace format;
  const std::byte* r = blob_.data() + kHeaderSize + i * kRecordSize;
  uint64_t key_off = ReadU64(r), frame_off = ReadU64(r + 8);
  uint32_t key_len = ReadU32(r + 16), frame_len = ReadU32(r + 20);
  return Entry{
      std::string_view(reinterpret_cast<const char*>(blob_.data() + key_off), key_len),
      blob_.subspan(frame_off, frame_len)};
}

// Returns count_ when the key is absent, which is never a valid index. The range [lo, hi) shrinks
// on each pass, so an empty store ends at once.
size_t Store::Find(std::string_view key) const {
  size_t lo = 0, hi = count_;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    std::string_view k = EntryAt(mid).key;
    if (k < key) {
      lo = mid + 1;
    } else if (key < k) {
      hi = mid;
    } else {
      return mid;
    }
  }
  return count_;
}

std::optional<std::string> Store::Lookup(std::string_view key) const {
  size_t i = Find(key);
  if (i == count_) return std::nullopt;
  // A frame that does not decode gives nullopt too, so callers cannot tell it from a missing key.
  return DecodeFrame(EntryAt(i).frame);
}

std::optional<Response> Store::Serve(std::string_view address) const {
  // 1. Cut at the first '?' or '#'.
  address = address.substr(0, address.find_first_of("?#"));
  // 2. Remove the scheme and the fixed host; anything else after them (a
  // port, a longer host name) is not our origin.
  if (!StartsWith(address, kOrigin)) return std::nullopt;
  std::string_view rest = address.substr(kOrigin.size());
  // Ensures that a non-empty rest starts with '/', which the erase further down removes without
  // looking.
  if (!rest.empty() && rest[0] != '/') return std::nullopt;
  // 3. One trailing '/'.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // 4. Percent-decode.
  std::string path = PercentDecodeUtf8(rest);
  // 5. Drop the leading '/'.
  if (!path.empty()) path.erase(0, 1);
  // The bare origin and the origin with a single '/' both end up here.
  if (path.empty()) path = "index.html";
  // 7. The file, a folder's index document, then the entry document.
  std::string key = "/" + path;
  std::optional<std::string> body = Lookup(key);
  // For "/docs/" the trailing slash is gone by now, so "/docs" is tried first and then
  // "/docs/index.html".
  if (!body) {
    key = "/" + path + "/index.html";
    body = Lookup(key);
  }
  if (!body) {
    key = "/index.html";
    body = Lookup(key);
  }
  if (!body) return std::nullopt;
  // 6 and 9. Described by the entry actually served: a fallback answers
  // with the entry document, which is HTML whatever the address said.
  Response r;
  // key names the entry that was found last, so kind and type describe what is sent.
  r.kind = KindForPath(key);
  // Must come before the body is moved out. The returned view points to a string literal, so it
  // stays valid after the move.
  std::string_view type = SniffContentType(*body);
  r.content_type = std::string(type.empty() ? ContentTypeForPath(key) : type);
  r.body = std::move(*body);
  return r;
}

std::vector<std::string> Store::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(count_);
  // Copies the keys, so the list may outlive the blob; they come out in ascending byte order.
  for (size_t i = 0; i < count_; ++i) keys.emplace_back(EntryAt(i).key);
  return keys;
}

}  // namespace orvanti::ui_store
