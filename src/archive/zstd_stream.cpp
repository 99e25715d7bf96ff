// zstd decompression over a stream (see zstd_stream.h). libzstd stops at the
// end of each frame, so what follows one is looked at here. The content size
// a frame header declares is compared here too: libzstd 1.5.4 checks it only
// when a frame reaches it whole in one call.
#include "archive/zstd_stream.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace tessaloom::archive {
namespace {

constexpr int kWindowLogMax = 27;  // 128 MiB
constexpr size_t kHeaderMax = 18;  // magic, descriptor, window, dictionary id, content size

// A frame (28 B5 2F FD) or a skippable frame (5? 2A 4D 18), little-endian
// magic numbers.
bool isMagicPrefix(const uint8_t* p, size_t n) {
  static constexpr uint8_t kFrame[] = {0x28, 0xb5, 0x2f, 0xfd};
  static constexpr uint8_t kSkippable[] = {0x50, 0x2a, 0x4d, 0x18};
  bool frame = true, skippable = true;
  for (size_t i = 0; i < n; ++i) {
    frame = frame && p[i] == kFrame[i];
    skippable = skippable && (i == 0 ? (p[i] & 0xf0) == kSkippable[0] : p[i] == kSkippable[i]);
  }
  return frame || skippable;
}

}  // namespace

struct ZstdStream::Ctx {
  ZSTD_DCtx* d = ZSTD_createDCtx();
  ~Ctx() { ZSTD_freeDCtx(d); }
  // The current frame's first bytes (its header) and what it has produced.
  uint8_t head[kHeaderMax];
  size_t headLen = 0;
  unsigned long long produced = 0;
};

ZstdStream::ZstdStream(util::Stream& src)
    : UnitDecoder(src, {"zstd", 4, isMagicPrefix}), ctx_(std::make_unique<Ctx>()) {
  if (!ctx_->d) throw std::bad_alloc();
  ZSTD_DCtx_setParameter(ctx_->d, ZSTD_d_windowLogMax, kWindowLogMax);
}

ZstdStream::~ZstdStream() = default;

util::Error ZstdStream::startUnit() {
  ZSTD_DCtx_reset(ctx_->d, ZSTD_reset_session_only);  // keeps the window limit
  ctx_->headLen = 0;
  ctx_->produced = 0;
  return std::nullopt;
}

UnitDecoder::Step ZstdStream::decode(const uint8_t* in, size_t inSize, char* out, size_t outSize) {
  ZSTD_inBuffer input{in, inSize, 0};
  ZSTD_outBuffer output{out, outSize, 0};
  const size_t ret = ZSTD_decompressStream(ctx_->d, &output, &input);
  Step step;
  step.consumed = input.pos;
  step.produced = output.pos;
  const size_t keep = std::min(kHeaderMax - ctx_->headLen, input.pos);
  if (keep > 0) std::memcpy(ctx_->head + ctx_->headLen, in, keep);
  ctx_->headLen += keep;
  ctx_->produced += output.pos;
  if (ZSTD_isError(ret)) {
    switch (ZSTD_getErrorCode(ret)) {
      case ZSTD_error_frameParameter_windowTooLarge:
        step.error = "zstd: memory limit exceeded";
        break;
      case ZSTD_error_memory_allocation:
        step.error = "zstd: out of memory";
        break;
      default:
        step.error = corrupt();
        break;
    }
  } else if (ret == 0) {
    // The frame is complete, checked and wholly handed out; a skippable
    // frame counts as declaring no content.
    const unsigned long long declared = ZSTD_getFrameContentSize(ctx_->head, ctx_->headLen);
    if (declared == ZSTD_CONTENTSIZE_ERROR || (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ctx_->produced)) {
      step.error = corrupt();
    } else {
      step.unitEnded = true;
    }
  }
  return step;
}

}  // namespace tessaloom::archive
