// The compressed side of a decoder: a fixed buffer refilled from the source
// stream, which remembers whether that stream has ended or failed, and the
// look at what follows a complete unit (stream, frame) that tells another
// unit from the end and from bytes that are none (archive/decoder.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "util/stream.h"

namespace tessaloom::archive {

class SourceBuffer {
 public:
  // src is read but not owned.
  explicit SourceBuffer(util::Stream& src);

  // Makes at least one byte available; false once the source has ended or
  // failed with nothing left here.
  bool fill();
  // Makes at least n bytes (n at most 16) available; false when the source
  // ends or fails first, with what it gave still available.
  bool fillTo(size_t n);

  const uint8_t* data() const { return buf_.get() + pos_; }
  size_t size() const { return end_ - pos_; }
  void consume(size_t n) { pos_ += n; }

  bool ended() const { return ended_; }
  // The source's error text; empty while it has not failed.
  const std::string& error() const { return error_; }

  // What follows a complete unit, with the unit's first bytes left unread.
  enum class Next {
    kUnit,    // the magic of another unit
    kEnd,     // the source ended right here
    kCut,     // the source ended inside what began like a magic
    kOther,   // bytes that are no unit
    kFailed,  // the source failed (error())
  };
  // isPrefix tells whether its bytes begin a unit's magic of length magicLen.
  Next next(size_t magicLen, bool (*isPrefix)(const uint8_t* p, size_t n));

 private:
  // One read from the source appended at end_; false at its end or failure.
  bool readMore();

  util::Stream& src_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t pos_ = 0, end_ = 0;
  bool ended_ = false;
  std::string error_;
};

}  // namespace tessaloom::archive
