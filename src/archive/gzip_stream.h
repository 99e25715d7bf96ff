// A gzip decompressor over any byte stream, built on ISA-L's streaming
// inflate. Concatenated members read as one continuous stream; every
// member's trailer (CRC-32 and length) is checked, and the end is reported
// only where the source ends right after a member (archive/decoder.h). The
// header of the first member is read when the stream is opened, so "not
// gzip at all" is known before anything is produced.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "archive/decoder.h"
#include "util/result.h"
#include "util/stream.h"

struct inflate_state;

namespace tessaloom::archive {

class GzipStream : public Decoder {
 public:
  // src is read but not owned: it must outlive the decompressor, and
  // destroying the decompressor leaves it as it is.
  explicit GzipStream(util::Stream& src);
  ~GzipStream() override;

  // Reads and checks the first member's header. Errors: "EOF" for empty
  // input, "unexpected EOF" when it ends inside the header,
  // "gzip: invalid header" when the data is not gzip.
  util::Error open() override;

  // Fills buf as far as the input allows. Returns the decompressed bytes;
  // errors: "unexpected EOF", "gzip: invalid checksum",
  // "flate: corrupt input", "gzip: invalid header" (a following member), or
  // the source's own error text.
  util::ReadResult Read(char* buf, size_t size) override;

 private:
  enum class Phase { kHeader, kData, kEnd, kFailed };
  // Makes at least one input byte available; false at the end or on error.
  bool fill();
  // One header byte, or -1 when the input has ended or failed.
  int headerByte();
  util::Error readHeader();

  util::Stream& src_;
  std::unique_ptr<inflate_state> st_;
  std::unique_ptr<uint8_t[]> in_;
  size_t inPos_ = 0, inEnd_ = 0;
  bool srcEnded_ = false;
  std::string srcError_;  // set when the source failed
  Phase phase_ = Phase::kHeader;
  std::string error_;  // sticky error once failed
};

}  // namespace tessaloom::archive
