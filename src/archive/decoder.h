// What every decompressor (gzip now; xz, bzip2 or zstd later) promises, so
// that unpacking treats them all alike.
//
// The end of the decoded stream is the whole check: Read reports kEnd only
// once the source itself has ended and every integrity field of the format
// (checksums, lengths) has matched; anything after the last complete unit
// that is not another unit is an error. Unpacking therefore reads the
// decoded stream to its end after the archive's own end marker, never just
// the raw bytes, and a decoder gets the end check by keeping this contract.
#pragma once
#include "util/result.h"
#include "util/stream.h"

namespace tessaloom::archive {

class Decoder : public util::Stream {
 public:
  // Reads and checks the format's first header, so that "not this format at
  // all" is known before anything is produced.
  virtual util::Error open() = 0;
};

}  // namespace tessaloom::archive
