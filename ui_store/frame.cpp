#include "ui_store/frame.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_d_stableOutBuffer, ZSTD_decompressBound
#include <zstd.h>

#include <algorithm>
#include <memory>

#include "ui_store/blob_format.h"

namespace orvanti::ui_store {
namespace {

struct DCtxDeleter {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};
using DCtxPtr = std::unique_ptr<ZSTD_DCtx, DCtxDeleter>;

// One decoder per thread, reused across requests so its buffers stay warm.
ZSTD_DCtx* ThreadDCtx() {
  thread_local DCtxPtr dctx(ZSTD_createDCtx());
  return dctx.get();
}

bool Prepare(ZSTD_DCtx* d, bool stable_out) {
  if (d == nullptr) return false;
  ZSTD_DCtx_reset(d, ZSTD_reset_session_and_parameters);
  if (ZSTD_isError(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, format::kWindowLog)))
    return false;
  if (ZSTD_isError(ZSTD_DCtx_setParameter(d, ZSTD_d_stableOutBuffer, stable_out ? 1 : 0)))
    return false;
  return true;
}

// The decoder writes straight into a buffer that already has room for the
// whole output.
std::optional<std::string> DecodeInPlace(ZSTD_DCtx* d, std::span<const std::byte> frame,
                                         size_t bound) {
  if (!Prepare(d, /*stable_out=*/true)) return std::nullopt;
  std::string out(bound, '\0');
  ZSTD_inBuffer in{frame.data(), frame.size(), 0};
  ZSTD_outBuffer o{out.data(), out.size(), 0};
  size_t ret = ZSTD_decompressStream(d, &o, &in);
  if (ZSTD_isError(ret) || ret != 0 || in.pos != in.size) return std::nullopt;
  out.resize(o.pos);
  return out;
}

// The decoder keeps its own window and the output grows as it fills.
std::optional<std::string> DecodeGrowing(ZSTD_DCtx* d, std::span<const std::byte> frame) {
  if (!Prepare(d, /*stable_out=*/false)) return std::nullopt;
  std::string out;
  out.resize(std::max<size_t>(frame.size() * 2, 4096));
  ZSTD_inBuffer in{frame.data(), frame.size(), 0};
  size_t pos = 0;
  for (;;) {
    ZSTD_outBuffer o{out.data() + pos, out.size() - pos, 0};
    size_t ret = ZSTD_decompressStream(d, &o, &in);
    if (ZSTD_isError(ret)) return std::nullopt;
    pos += o.pos;
    if (ret == 0) break;  // frame complete and flushed
    if (pos == out.size()) {
      if (out.size() >= kMaxDecodedSize) return std::nullopt;
      out.resize(std::min(out.size() * 2, kMaxDecodedSize));
    } else if (in.pos == in.size && o.pos == 0) {
      return std::nullopt;  // truncated: no input left and nothing produced
    }
  }
  if (in.pos != in.size) return std::nullopt;
  out.resize(pos);
  return out;
}

}  // namespace

std::optional<std::string> DecodeFrame(std::span<const std::byte> frame,
                                       size_t upfront_limit) {
  // Exactly one frame, whole: this walks the block headers and rejects
  // truncation and trailing bytes before any output is allocated.
  size_t frame_size = ZSTD_findFrameCompressedSize(frame.data(), frame.size());
  if (ZSTD_isError(frame_size) || frame_size != frame.size()) return std::nullopt;
  if (ZSTD_isSkippableFrame(frame.data(), frame.size())) return std::nullopt;
  unsigned long long bound = ZSTD_decompressBound(frame.data(), frame.size());
  if (bound == ZSTD_CONTENTSIZE_ERROR || bound > kMaxDecodedSize) return std::nullopt;
  ZSTD_DCtx* d = ThreadDCtx();
  if (d == nullptr) return std::nullopt;
  if (bound <= upfront_limit) return DecodeInPlace(d, frame, static_cast<size_t>(bound));
  return DecodeGrowing(d, frame);
}

}  // namespace orvanti::ui_store
