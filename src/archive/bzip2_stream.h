// A bzip2 decompressor over any byte stream, built on libbz2. Concatenated
// streams read as one continuous output; every block's CRC and each
// stream's combined CRC are libbz2's checks, and the end is reported only
// where the source ends right after a stream (archive/unit_decoder.h).
// Memory is libbz2's fixed state for the largest block size, about 4 MB.
#pragma once
#include <memory>

#include "archive/unit_decoder.h"

namespace tessaloom::archive {

class Bzip2Stream : public UnitDecoder {
 public:
  explicit Bzip2Stream(util::Stream& src);
  ~Bzip2Stream() override;

 private:
  struct Bz;
  util::Error startUnit() override;
  Step decode(const uint8_t* in, size_t inSize, char* out, size_t outSize) override;

  std::unique_ptr<Bz> bz_;
};

}  // namespace tessaloom::archive
