// A zstd decompressor over any byte stream, built on libzstd. Frames, and
// skippable frames between them, read as one continuous output; each frame's
// content checksum and content size, when it carries them, are checked, and
// the end is reported only where the source ends right after a frame
// (archive/unit_decoder.h). A frame whose window is larger than
// 128 MiB is refused ("zstd: memory limit exceeded").
#pragma once
#include <memory>

#include "archive/unit_decoder.h"

namespace tessaloom::archive {

class ZstdStream : public UnitDecoder {
 public:
  explicit ZstdStream(util::Stream& src);
  ~ZstdStream() override;

 private:
  struct Ctx;
  util::Error startUnit() override;
  Step decode(const uint8_t* in, size_t inSize, char* out, size_t outSize) override;

  std::unique_ptr<Ctx> ctx_;
};

}  // namespace tessaloom::archive
