// An xz decompressor over any byte stream, built on liblzma. Streams, and
// the stream padding between them, read as one continuous output; every
// stream's checks (header and footer CRC-32, index, the block check it
// names) are liblzma's, and the end is reported only where the source ends
// right after a stream or its padding (archive/unit_decoder.h). A stream
// whose dictionary would need more than 256 MiB is refused
// ("xz: memory limit exceeded"), and so is one whose block check liblzma
// cannot verify ("xz: corrupt data").
#pragma once
#include <memory>

#include "archive/unit_decoder.h"

namespace tessaloom::archive {

class XzStream : public UnitDecoder {
 public:
  explicit XzStream(util::Stream& src);
  ~XzStream() override;

 private:
  struct Lzma;
  util::Error startUnit() override;
  Step decode(const uint8_t* in, size_t inSize, char* out, size_t outSize) override;
  util::Error skipBetween(SourceBuffer& in) override;

  std::unique_ptr<Lzma> lz_;
};

}  // namespace tessaloom::archive
