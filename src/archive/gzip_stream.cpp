// Gzip decompression over a stream (see gzip_stream.h). The member headers
// are parsed here so that the error texts are exact; the deflate data and
// the trailer check are ISA-L's.
#include "archive/gzip_stream.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>

namespace tessaloom::archive {
namespace {

constexpr size_t kInSize = 256 * 1024;
constexpr const char* kInvalidHeader = "gzip: invalid header";
constexpr const char* kUnexpectedEOF = "unexpected EOF";

// Header flag bits (RFC 1952).
constexpr int kFHCRC = 0x02, kFEXTRA = 0x04, kFNAME = 0x08, kFCOMMENT = 0x10;

}  // namespace

GzipStream::GzipStream(util::Stream& src)
    : src_(src), st_(std::make_unique<inflate_state>()), in_(new uint8_t[kInSize]) {}

GzipStream::~GzipStream() = default;

bool GzipStream::fill() {
  if (inPos_ < inEnd_) return true;
  if (srcEnded_ || !srcError_.empty()) return false;
  inPos_ = inEnd_ = 0;
  for (;;) {
    util::ReadResult r = src_.Read(reinterpret_cast<char*>(in_.get()), kInSize);
    inEnd_ = r.n;
    if (r.status == util::ReadResult::kEnd) srcEnded_ = true;
    if (r.status == util::ReadResult::kError) srcError_ = r.error.empty() ? "read error" : r.error;
    if (inEnd_ > 0) return true;
    if (r.status != util::ReadResult::kOk) return false;
  }
}

int GzipStream::headerByte() {
  if (!fill()) return -1;
  return in_[inPos_++];
}

// Reads one member header. For a member after the first, an input that ends
// right where a header would begin is the clean end of the stream (reported
// as an error of kind kEnd, which the caller turns into the end).
util::Error GzipStream::readHeader() {
  uint32_t crc = 0;
  bool started = false;
  auto next = [&](int& b) -> util::Error {
    b = headerByte();
    if (b < 0) {
      if (!srcError_.empty()) return srcError_;
      return started ? util::Error(kUnexpectedEOF) : util::Error("EOF", util::ErrorKind::kEnd);
    }
    started = true;
    uint8_t c = static_cast<uint8_t>(b);
    crc = crc32_gzip_refl(crc, &c, 1);
    return std::nullopt;
  };
  int fixed[10];
  for (int i = 0; i < 10; ++i) {
    if (util::Error e = next(fixed[i])) return e;
    // Bytes that are no member at all are told apart from a member cut
    // short, however few of them there are.
    if ((i == 0 && fixed[0] != 0x1f) || (i == 1 && fixed[1] != 0x8b)) return kInvalidHeader;
  }
  if (fixed[2] != 8) return kInvalidHeader;
  const int flags = fixed[3];
  int b = 0;
  if (flags & kFEXTRA) {
    int lo = 0, hi = 0;
    if (util::Error e = next(lo)) return e;
    if (util::Error e = next(hi)) return e;
    for (int n = lo | (hi << 8); n > 0; --n) {
      if (util::Error e = next(b)) return e;
    }
  }
  for (int bit : {kFNAME, kFCOMMENT}) {
    if (!(flags & bit)) continue;
    do {
      if (util::Error e = next(b)) return e;
    } while (b != 0);
  }
  if (flags & kFHCRC) {
    const uint32_t want = crc & 0xffff;
    int lo = 0, hi = 0;
    if (util::Error e = next(lo)) return e;
    if (util::Error e = next(hi)) return e;
    if (static_cast<uint32_t>(lo | (hi << 8)) != want) return kInvalidHeader;
  }
  isal_inflate_init(st_.get());
  st_->crc_flag = ISAL_GZIP_NO_HDR_VER;  // raw deflate, then CRC and length verified
  return std::nullopt;
}

util::Error GzipStream::open() {
  if (util::Error e = readHeader()) {
    phase_ = Phase::kFailed;
    error_ = *e;
    return e;
  }
  phase_ = Phase::kData;
  return std::nullopt;
}

util::ReadResult GzipStream::Read(char* buf, size_t size) {
  util::ReadResult res;
  auto fail = [&](std::string err) {
    phase_ = Phase::kFailed;
    error_ = std::move(err);
    // Bytes already produced are handed out first; the error follows.
    if (res.n == 0) {
      res.status = util::ReadResult::kError;
      res.error = error_;
    }
    return res;
  };
  while (res.n < size) {
    if (phase_ == Phase::kFailed) {
      if (res.n > 0) return res;
      return {0, util::ReadResult::kError, error_};
    }
    if (phase_ == Phase::kEnd) {
      res.status = util::ReadResult::kEnd;
      return res;
    }
    if (phase_ == Phase::kHeader) {
      // The next member is only looked at when more output is wanted.
      if (res.n > 0) return res;
      util::Error e = readHeader();
      if (e && e.kind() == util::ErrorKind::kEnd) {
        phase_ = Phase::kEnd;
        continue;
      }
      if (e) return fail(*e);
      phase_ = Phase::kData;
    }
    // Even without new input the inflater may hold output it could not
    // hand out before, so it runs once more before the input counts as short.
    const bool have = fill();
    st_->next_in = in_.get() + inPos_;
    st_->avail_in = have ? static_cast<uint32_t>(inEnd_ - inPos_) : 0;
    st_->next_out = reinterpret_cast<uint8_t*>(buf + res.n);
    st_->avail_out = static_cast<uint32_t>(std::min<size_t>(size - res.n, UINT32_MAX));
    const uint32_t before = st_->avail_out;
    const int ret = isal_inflate(st_.get());
    res.n += before - st_->avail_out;
    inPos_ = static_cast<size_t>(st_->next_in - in_.get());
    if (ret == ISAL_INCORRECT_CHECKSUM) return fail("gzip: invalid checksum");
    if (ret < 0) return fail("flate: corrupt input");
    if (st_->block_state == ISAL_BLOCK_FINISH) {
      phase_ = Phase::kHeader;
    } else if (!have && before == st_->avail_out) {
      return fail(srcError_.empty() ? kUnexpectedEOF : srcError_);
    }
  }
  return res;
}

}  // namespace tessaloom::archive
