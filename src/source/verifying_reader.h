// A stream wrapper that hashes every byte passing through it with SHA-256
// and, on the first end of stream, compares the digest with the expected
// one. A mismatch ends the run ("checksum mismatch"), and so does every
// read after it. The wrapped stream is owned: it goes with the wrapper.
#pragma once
#include <memory>
#include <string>

#include "util/progress.h"
#include "util/sha256.h"
#include "util/stream.h"

namespace tessaloom::source {

class VerifyingReader : public util::Stream {
 public:
  // expected is compared with the hexadecimal digest, the case of its
  // letters aside (users copy digests from tools printing either case);
  // progress is told as the comparison begins.
  VerifyingReader(std::unique_ptr<util::Stream> r, std::string expected,
                  util::Progress& progress = util::NoProgress());
  VerifyingReader(const VerifyingReader&) = delete;
  VerifyingReader& operator=(const VerifyingReader&) = delete;

  // The wrapped stream's count and indication, unchanged; throws
  // util::Fatal("checksum mismatch") at the first end when the digest
  // differs, and on every read after that.
  util::ReadResult Read(char* buf, size_t size) override;

 private:
  std::unique_ptr<util::Stream> r_;
  util::SHA256Hash h_;
  std::string expected_;
  util::Progress& progress_;
  bool verified_ = false;
  bool mismatched_ = false;
};

}  // namespace tessaloom::source
