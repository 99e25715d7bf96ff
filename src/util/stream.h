// The one abstraction over kinds: a readable, closable byte stream. Response
// bodies, the digest-checking wrapper and the decompressor all speak it, so
// they stack without knowing each other.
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
  // Releases what the stream holds; the result is ignored by every caller.
  virtual void Close() {}
};

}  // namespace tessaloom::util
