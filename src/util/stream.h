// The one abstraction over kinds: a readable byte stream. Response bodies,
// the digest-checking wrapper and the decompressor all speak it, so they
// stack without knowing each other. A stream releases what it holds (a
// transfer, a decompressor's state, the stream it wraps and owns) when it is
// destroyed; there is nothing to close by hand.
#pragma once
#include <cstddef>
#include <string>

namespace tessaloom::util {

struct ReadResult {
  enum Status { kOk, kEnd, kError };
  size_t n = 0;          // bytes placed in the buffer (also with kEnd/kError)
  Status status = kOk;   // kEnd: the stream has ended; kError: see error
  std::string error;     // the error's text when status is kError
};

class Stream {
 public:
  virtual ~Stream() = default;
  // Reads up to size bytes. n may be 0 only together with kEnd or kError.
  virtual ReadResult Read(char* buf, size_t size) = 0;
};

}  // namespace tessaloom::util
