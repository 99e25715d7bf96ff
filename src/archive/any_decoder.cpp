// Picking the decompressor by the stream's first bytes (see any_decoder.h).
#include "archive/any_decoder.h"

#include <algorithm>
#include <cstring>

#include "archive/bzip2_stream.h"
#include "archive/gzip_stream.h"
#include "archive/xz_stream.h"
#include "archive/zstd_stream.h"

namespace tessaloom::archive {
namespace {

// A format's leading bytes and the name open() stores for it. gzip has no entry because it is the
// choice when nothing here matches.
struct Magic {
  std::string_view bytes;
  const char* format;
};
// The xz magic ends in a NUL, so its length of 6 is given explicitly; the other entries contain no
// NUL and can be built from plain literals.
const Magic kMagics[] = {
    {std::string_view("\xfd" "7zXZ\0", 6), "xz"},
    {"BZh", "bzip2"},
    {"\x28\xb5\x2f\xfd", "zstd"},
};

}  // namespace

// Keeps reading until n bytes are buffered or the source reports something other than kOk, whose
// status and error are kept. Example: a source that yields 3 bytes and then 3 more fills a peek(6)
// in two reads. n must not exceed the 8-byte head_.
std::string_view AnyDecoder::Replay::peek(size_t n) {
  while (headLen_ < n && status_ == util::ReadResult::kOk) {
    util::ReadResult r = src_.Read(head_ + headLen_, n - headLen_);
    headLen_ += r.n;
    status_ = r.status;
    error_ = std::move(r.error);
  }
  return {head_, headLen_};
}

// Replays the peeked bytes first, never more than size, before any further read of the source.
util::ReadResult AnyDecoder::Replay::Read(char* buf, size_t size) {
  if (headPos_ < headLen_) {
    const size_t n = std::min(size, headLen_ - headPos_);
    std::memcpy(buf, head_ + headPos_, n);
    headPos_ += n;
    return {n, util::ReadResult::kOk, ""};
  }
  // The end or failure met while peeking is the source's last word.
  if (status_ != util::ReadResult::kOk) return {0, status_, error_};
  return src_.Read(buf, size);
}

AnyDecoder::AnyDecoder(util::Stream& src) : replay_(src) {}

AnyDecoder::~AnyDecoder() = default;

util::Error AnyDecoder::open() {
  // Six bytes cover the longest magic, xz's.
  const std::string_view head = replay_.peek(6);
  format_ = "gzip";
  for (const Magic& m : kMagics) {
    // A whole magic, or the whole stream being the start of one.
    const bool whole = head.substr(0, m.bytes.size()) == m.bytes;
    // Example: a stream that is just "BZ" fails the whole-magic test but is a prefix of "BZh", so
    // it goes to bzip2, which reports it as cut short. An empty head matches nothing and stays
    // gzip.
    const bool cut = !head.empty() && head.size() < m.bytes.size() && m.bytes.substr(0, head.size()) == head;
    if (whole || cut) format_ = m.format;
  }
  const std::string_view f = format_;
  if (f == "xz") {
    inner_ = std::make_unique<XzStream>(replay_);
  } else if (f == "bzip2") {
    inner_ = std::make_unique<Bzip2Stream>(replay_);
  } else if (f == "zstd") {
    inner_ = std::make_unique<ZstdStream>(replay_);
  } else {
    inner_ = std::make_unique<GzipStream>(replay_);
  }
  // The chosen decoder reads replay_, so it sees the magic bytes again from the start.
  return inner_->open();
}

// inner_ exists only after open().
util::ReadResult AnyDecoder::Read(char* buf, size_t size) { return inner_->Read(buf, size); }

}  // namespace tessaloom::archive
