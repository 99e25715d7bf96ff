// bzip2 decompression over a stream (see bzip2_stream.h). libbz2 decodes
// one stream per initialisation and stops at its end, leaving what follows.
#include "archive/bzip2_stream.h"

#include <bzlib.h>

#include <algorithm>
#include <climits>

namespace tessaloom::archive {
namespace {

// "BZh" and the block size, '1' to '9' (hundreds of kB).
bool isMagicPrefix(const uint8_t* p, size_t n) {
  // True when each of the first n bytes fits: "BZh" in the first three places, then a digit from
  // '1' to '9'. "BZh9" passes with n of 4; "BZh0" fails.
  static constexpr uint8_t kBZh[] = {'B', 'Z', 'h'};
  for (size_t i = 0; i < n; ++i) {
    if (i < 3 ? p[i] != kBZh[i] : (p[i] < '1' || p[i] > '9')) return false;
  }
  return true;
}

}  // namespace

// The live flag records a successful init, so that BZ2_bzDecompressEnd runs exactly once, whether
// from end() or from the destructor.
struct Bzip2Stream::Bz {
  bz_stream s{};
  bool live = false;
  void end() {
    if (live) BZ2_bzDecompressEnd(&s);
    live = false;
  }
  ~Bz() { end(); }
};

Bzip2Stream::Bzip2Stream(util::Stream& src)
    : UnitDecoder(src, {"bzip2", 4, isMagicPrefix}), bz_(std::make_unique<Bz>()) {}

Bzip2Stream::~Bzip2Stream() = default;

util::Error Bzip2Stream::startUnit() {
  bz_->end();
  // Each unit starts from a zeroed state, which leaves libbz2 its default allocator.
  bz_->s = bz_stream{};
  switch (BZ2_bzDecompressInit(&bz_->s, 0, 0)) {
    case BZ_OK:
      bz_->live = true;
      return std::nullopt;
    case BZ_MEM_ERROR:
      return "bzip2: out of memory";
    default:
      return corrupt();
  }
}

UnitDecoder::Step Bzip2Stream::decode(const uint8_t* in, size_t inSize, char* out, size_t outSize) {
  bz_stream& s = bz_->s;
  // bz_stream counts are unsigned, so sizes above UINT_MAX are clamped. consumed and produced then
  // describe only the clamped part.
  const unsigned inN = static_cast<unsigned>(std::min<size_t>(inSize, UINT_MAX));
  const unsigned outN = static_cast<unsigned>(std::min<size_t>(outSize, UINT_MAX));
  s.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
  s.avail_in = inN;
  s.next_out = out;
  s.avail_out = outN;
  const int ret = BZ2_bzDecompress(&s);
  Step step;
  step.consumed = inN - s.avail_in;
  step.produced = outN - s.avail_out;
  switch (ret) {
    case BZ_OK:
      break;
    // One bzip2 stream is done; any bytes after it are left unconsumed, and consumed shows where
    // they start.
    case BZ_STREAM_END:
      step.unitEnded = true;
      break;
    case BZ_MEM_ERROR:
      step.error = "bzip2: out of memory";
      break;
    // Errors other than BZ_MEM_ERROR all become the corruption error.
    default:  // BZ_DATA_ERROR, BZ_DATA_ERROR_MAGIC
      step.error = corrupt();
      break;
  }
  return step;
}

}  // namespace tessaloom::archive
