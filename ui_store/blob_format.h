// Layout of a packed UI file store blob, shared by the packer and the reader.
// Internal to ui_store.
//
// All integers little-endian; offsets count from the start of the blob.
//
//   offset 0   8 bytes   magic "ORVUIST\x01"
//   offset 8   u32       entry count N
//   offset 12  u32       zero (reserved)
//   offset 16  N index records of 24 bytes, sorted by key, strictly ascending
//              in byte order (so lookup is a binary search):
//                u64 key offset, u64 frame offset, u32 key length,
//                u32 frame length
//   then the key bytes and the frames, each wholly inside the blob.
//
// A frame is one zstd frame of the file's bytes: declared window log 27, no
// content-size field, no checksum, no dictionary.

#ifndef ORVANTI_UI_STORE_BLOB_FORMAT_H_
#define ORVANTI_UI_STORE_BLOB_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvanti::ui_store::format {

inline constexpr std::string_view kMagic{"ORVUIST\x01", 8};
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kRecordSize = 24;
inline constexpr int kWindowLog = 27;

inline uint32_t ReadU32(const std::byte* p) {
  uint8_t b[4];
  std::memcpy(b, p, 4);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
         uint32_t{b[3]} << 24;
}

inline uint64_t ReadU64(const std::byte* p) {
  return uint64_t{ReadU32(p)} | uint64_t{ReadU32(p + 4)} << 32;
}

inline void AppendU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

inline void AppendU64(std::string* out, uint64_t v) {
  AppendU32(out, static_cast<uint32_t>(v));
  AppendU32(out, static_cast<uint32_t>(v >> 32));
}

}  // namespace orvanti::ui_store::format

#endif  // ORVANTI_UI_STORE_BLOB_FORMAT_H_
