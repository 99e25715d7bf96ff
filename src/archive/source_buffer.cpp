// The decoders' input buffer (see source_buffer.h).
#include "archive/source_buffer.h"

#include <cstring>

namespace tessaloom::archive {
namespace {

constexpr size_t kSize = 256 * 1024;
// Callers of fillTo ask for at most this many bytes, so compacting the buffer only when fewer than
// this remain behind pos_ is enough to fit a short look-ahead.
constexpr size_t kMaxPeek = 16;

}  // namespace

SourceBuffer::SourceBuffer(util::Stream& src) : src_(src), buf_(new uint8_t[kSize]) {}

// A zero-byte read that reports neither end nor error is retried. The call returns true as soon as
// any bytes arrive, even when the source also reported its end or an error in that same read.
bool SourceBuffer::readMore() {
  if (ended_ || !error_.empty()) return false;
  for (;;) {
    util::ReadResult r = src_.Read(reinterpret_cast<char*>(buf_.get() + end_), kSize - end_);
    end_ += r.n;
    if (r.status == util::ReadResult::kEnd) ended_ = true;
    if (r.status == util::ReadResult::kError) error_ = r.error.empty() ? "read error" : r.error;
    if (r.n > 0) return true;
    if (r.status != util::ReadResult::kOk) return false;
  }
}

bool SourceBuffer::fill() {
  if (pos_ < end_) return true;
  // An empty buffer starts again at the front, so the next read gets the whole kSize.
  pos_ = end_ = 0;
  return readMore();
}

bool SourceBuffer::fillTo(size_t n) {
  if (size() >= n) return true;
  // The few bytes left move to the front so that the rest fits behind them.
  if (pos_ > 0 && kSize - pos_ < kMaxPeek) {
    std::memmove(buf_.get(), buf_.get() + pos_, size());
    end_ -= pos_;
    pos_ = 0;
  }
  while (size() < n) {
    if (!readMore()) return false;
  }
  return true;
}

// Checks the magic one byte at a time and consumes nothing. With magicLen 4, a source ending after
// 2 matching bytes fails fillTo(3) and gives kCut. A source ending at k == 1 gives kEnd.
SourceBuffer::Next SourceBuffer::next(size_t magicLen, bool (*isPrefix)(const uint8_t* p, size_t n)) {
  for (size_t k = 1; k <= magicLen; ++k) {
    if (!fillTo(k)) {
      if (!error_.empty()) return Next::kFailed;
      return k == 1 ? Next::kEnd : Next::kCut;
    }
    if (!isPrefix(data(), k)) return Next::kOther;
  }
  return Next::kUnit;
}

}  // namespace tessaloom::archive
