// What the xz, bzip2 and zstd decompressors share: their formats are a
// series of self-contained units (streams, frames), each opened by a magic
// and closed by its own checks. This class reads the source, hands the
// bytes to the format's library one unit at a time and decides, between
// units, whether the source ends there, goes on with another unit or holds
// bytes that are none (archive/decoder.h). The formats supply the library
// calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/decoder.h"
#include "archive/source_buffer.h"
#include "util/result.h"
#include "util/stream.h"

namespace tessaloom::archive {

class UnitDecoder : public Decoder {
 public:
  // Checks the first unit's magic. Errors: "<name>: unexpected end of data"
  // when the input ends before it, "<name>: corrupt data" when it is not
  // there, or the source's own error text.
  util::Error open() final;

  // Fills buf as far as the input allows. Errors: "<name>: unexpected end
  // of data", "<name>: corrupt data" (a failed check included), "<name>:
  // trailing data" (bytes after the last unit that are no unit), what the
  // format adds, or the source's own error text.
  util::ReadResult Read(char* buf, size_t size) final;

 protected:
  struct Format {
    const char* name;  // "xz": the errors' prefix
    size_t magicLen;   // at most 16
    // Whether the n bytes at p begin the magic of a unit.
    bool (*isMagicPrefix)(const uint8_t* p, size_t n);
  };
  // src is read but not owned: it must outlive the decompressor.
  UnitDecoder(util::Stream& src, Format format);

  // What one call of the library did.
  struct Step {
    size_t consumed = 0;
    size_t produced = 0;
    bool unitEnded = false;  // the unit is complete, every check matched
    util::Error error;
  };
  // Readies the library for a unit whose magic is next in the input.
  virtual util::Error startUnit() = 0;
  // Decodes from in (inSize 0 once the source has nothing more) into out
  // (outSize > 0).
  virtual Step decode(const uint8_t* in, size_t inSize, char* out, size_t outSize) = 0;
  // Passes over what the format allows between units (xz: stream padding).
  virtual util::Error skipBetween(SourceBuffer&) { return std::nullopt; }

  std::string corrupt() const { return std::string(format_.name) + ": corrupt data"; }
  std::string unexpectedEnd() const { return std::string(format_.name) + ": unexpected end of data"; }
  std::string trailing() const { return std::string(format_.name) + ": trailing data"; }

 private:
  enum class Phase { kBetween, kData, kEnd, kFailed };
  // The next unit begun, or the end found, or the error why neither.
  util::Error nextUnit(bool first);

  SourceBuffer in_;
  Format format_;
  Phase phase_ = Phase::kBetween;
  std::string error_;  // sticky once failed
};

}  // namespace tessaloom::archive
