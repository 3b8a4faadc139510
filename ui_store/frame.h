// Decoding of one zstd frame of the store. Internal to ui_store; exposed in a
// header so tests can drive both decoding paths.

#ifndef ORVANTI_UI_STORE_FRAME_H_
#define ORVANTI_UI_STORE_FRAME_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace orvanti::ui_store {

// Largest decompressed entry we accept (a frame claiming more is refused).
inline constexpr size_t kMaxDecodedSize = size_t{1} << 30;

// Decodes `frame`, which must be exactly one complete zstd frame (no trailing
// bytes, no dictionary, window up to 2^27). Returns nullopt on any error.
//
// Decoding is streamed (ZSTD_decompressStream, window log max 27). When the
// frame's block headers bound the output at no more than `upfront_limit`
// bytes, the buffer is sized to that bound once and the decoder writes
// straight into it; otherwise the buffer starts small and grows as the
// decoder fills it. Uses one zstd context per calling thread.
std::optional<std::string> DecodeFrame(std::span<const std::byte> frame,
                                       size_t upfront_limit = size_t{256} << 20);

}  // namespace orvanti::ui_store

#endif  // ORVANTI_UI_STORE_FRAME_H_
