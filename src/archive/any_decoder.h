// The decompressor for whatever format a stream is in, told by its first
// bytes (never by an address or a file name): gzip (1f 8b), xz
// (FD 37 7A 58 5A 00), bzip2 ("BZh") or zstd (28 B5 2F FD). Data that is
// none of them goes to the gzip decompressor, which refuses it with
// "gzip: invalid header"; a stream that ends inside one of the other magics
// is that format cut short.
#pragma once
#include <memory>
#include <string>

#include "archive/decoder.h"
#include "util/result.h"
#include "util/stream.h"

namespace tessaloom::archive {

class AnyDecoder : public Decoder {
 public:
  // src is read but not owned: it must outlive the decompressor.
  explicit AnyDecoder(util::Stream& src);
  ~AnyDecoder() override;

  // Reads the first bytes, picks the format and opens its decompressor,
  // with that decompressor's errors.
  util::Error open() override;
  // The chosen decompressor's output and errors; call open() first.
  util::ReadResult Read(char* buf, size_t size) override;

  // The chosen format's name ("gzip", "xz", "bzip2", "zstd") once opened.
  const char* format() const { return format_; }

 private:
  // The bytes read to tell the format, then the rest of the source.
  class Replay : public util::Stream {
   public:
    explicit Replay(util::Stream& src) : src_(src) {}
    util::ReadResult Read(char* buf, size_t size) override;
    // Reads up to n bytes (at most 8) ahead; returns what is there.
    std::string_view peek(size_t n);

   private:
    util::Stream& src_;
    char head_[8];
    size_t headLen_ = 0, headPos_ = 0;
    util::ReadResult::Status status_ = util::ReadResult::kOk;  // the source's, once not kOk
    std::string error_;
  };

  Replay replay_;
  std::unique_ptr<Decoder> inner_;  // reads replay_, so goes first
  const char* format_ = "";
};

}  // namespace tessaloom::archive
