// xz decompression over a stream (see xz_stream.h). liblzma decodes one
// stream at a time: its own concatenated mode reports bytes after the last
// stream as corrupt data, where they are trailing data here.
#include "archive/xz_stream.h"

#include <lzma.h>

#include <cstring>

namespace tessaloom::archive {
namespace {

constexpr uint8_t kMagic[] = {0xfd, '7', 'z', 'X', 'Z', 0x00};
constexpr uint64_t kMemLimit = 256 << 20;

bool isMagicPrefix(const uint8_t* p, size_t n) { return std::memcmp(p, kMagic, n) == 0; }

}  // namespace

struct XzStream::Lzma {
  lzma_stream s = LZMA_STREAM_INIT;
  ~Lzma() { lzma_end(&s); }
};

XzStream::XzStream(util::Stream& src)
    : UnitDecoder(src, {"xz", sizeof kMagic, isMagicPrefix}), lz_(std::make_unique<Lzma>()) {}

XzStream::~XzStream() = default;

util::Error XzStream::startUnit() {
  // Initialising again reuses what the previous stream allocated.
  switch (lzma_stream_decoder(&lz_->s, kMemLimit, LZMA_TELL_UNSUPPORTED_CHECK)) {
    case LZMA_OK:
      return std::nullopt;
    case LZMA_MEM_ERROR:
      return "xz: out of memory";
    default:
      return corrupt();
  }
}

UnitDecoder::Step XzStream::decode(const uint8_t* in, size_t inSize, char* out, size_t outSize) {
  lzma_stream& s = lz_->s;
  s.next_in = in;
  s.avail_in = inSize;
  s.next_out = reinterpret_cast<uint8_t*>(out);
  s.avail_out = outSize;
  const lzma_ret ret = lzma_code(&s, LZMA_RUN);
  Step step;
  step.consumed = inSize - s.avail_in;
  step.produced = outSize - s.avail_out;
  switch (ret) {
    case LZMA_OK:
      break;
    case LZMA_STREAM_END:
      step.unitEnded = true;
      break;
    case LZMA_MEMLIMIT_ERROR:
      step.error = "xz: memory limit exceeded";
      break;
    case LZMA_MEM_ERROR:
      step.error = "xz: out of memory";
      break;
    case LZMA_BUF_ERROR:
      // No progress twice in a row: the input stopped short.
      step.error = unexpectedEnd();
      break;
    default:  // LZMA_DATA_ERROR, LZMA_FORMAT_ERROR, LZMA_OPTIONS_ERROR, LZMA_UNSUPPORTED_CHECK
      step.error = corrupt();
      break;
  }
  return step;
}

// Stream padding: null bytes in multiples of four, between or after streams.
util::Error XzStream::skipBetween(SourceBuffer& in) {
  size_t zeros = 0;
  while (in.fill()) {
    const uint8_t* p = in.data();
    size_t n = 0;
    while (n < in.size() && p[n] == 0) ++n;
    in.consume(n);
    zeros += n;
    if (in.size() > 0) break;
  }
  if (zeros % 4 == 0) return std::nullopt;
  if (in.size() == 0 && !in.error().empty()) return in.error();
  return trailing();
}

}  // namespace tessaloom::archive
