// The read loop of the unit-based decompressors (see unit_decoder.h).
#include "archive/unit_decoder.h"

namespace tessaloom::archive {

UnitDecoder::UnitDecoder(util::Stream& src, Format format) : in_(src), format_(format) {}

util::Error UnitDecoder::nextUnit(bool first) {
  if (!first) {
    if (util::Error e = skipBetween(in_)) return e;
  }
  switch (in_.next(format_.magicLen, format_.isMagicPrefix)) {
    case SourceBuffer::Next::kUnit:
      if (util::Error e = startUnit()) return e;
      phase_ = Phase::kData;
      return std::nullopt;
    case SourceBuffer::Next::kEnd:
      if (first) return unexpectedEnd();
      phase_ = Phase::kEnd;
      return std::nullopt;
    case SourceBuffer::Next::kCut:
      return unexpectedEnd();
    case SourceBuffer::Next::kOther:
      return first ? corrupt() : trailing();
    case SourceBuffer::Next::kFailed:
      break;
  }
  return in_.error();
}

util::Error UnitDecoder::open() {
  if (util::Error e = nextUnit(true)) {
    phase_ = Phase::kFailed;
    error_ = *e;
    return e;
  }
  return std::nullopt;
}

util::ReadResult UnitDecoder::Read(char* buf, size_t size) {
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
    if (phase_ == Phase::kBetween) {
      // The next unit is only looked at when more output is wanted.
      if (res.n > 0) return res;
      if (util::Error e = nextUnit(false)) return fail(*e);
      continue;
    }
    // Even without new input the library may hold output it could not hand
    // out before, so it runs once more before the input counts as short.
    const bool have = in_.fill();
    Step s = decode(have ? in_.data() : nullptr, have ? in_.size() : 0, buf + res.n, size - res.n);
    in_.consume(s.consumed);
    res.n += s.produced;
    if (s.error) return fail(*s.error);
    if (s.unitEnded) {
      phase_ = Phase::kBetween;
    } else if (s.consumed == 0 && s.produced == 0) {
      if (!have) return fail(in_.error().empty() ? unexpectedEnd() : in_.error());
      // With input and room for output a library always moves; one that
      // does not would loop here for ever.
      return fail(corrupt());
    }
  }
  return res;
}

}  // namespace tessaloom::archive
