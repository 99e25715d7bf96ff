// The table of compression formats (see compression_formats.h).
#include "support/compression_formats.h"

#include <cstdint>

#include "support/archive_builder.h"

namespace tessaloom::testing {
namespace {

uint32_t le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// gzip: the CRC-32 opens the 8-byte trailer.
size_t gzipCheck(const std::string& s) { return s.size() - 8; }
// xz: the last block's CRC-64 ends right before the index, whose size the
// 12-byte stream footer gives in fours, less one.
size_t xzCheck(const std::string& s) { return s.size() - 12 - (le32(s, s.size() - 8) + 1) * 4 - 1; }
// bzip2: the combined CRC ends the bits, so the last byte's high bit is one
// of them; zstd: the content checksum is the last 4 bytes.
size_t lastByte(const std::string& s) { return s.size() - 1; }

}  // namespace

const std::vector<CompressionFormat>& CompressionFormats() {
  static const std::vector<CompressionFormat> formats = {
      {"gzip", [](std::string_view d) { return Gzip(d); }, "\x1f\x8b", "unexpected EOF", "gzip: invalid checksum",
       "gzip: invalid header", gzipCheck},
      {"xz", Xz, std::string("\xfd" "7zXZ\0", 6), "xz: unexpected end of data", "xz: corrupt data",
       "xz: trailing data", xzCheck},
      {"bzip2", Bzip2, "BZh9", "bzip2: unexpected end of data", "bzip2: corrupt data", "bzip2: trailing data",
       lastByte},
      {"zstd", [](std::string_view d) { return Zstd(d); }, "\x28\xb5\x2f\xfd", "zstd: unexpected end of data",
       "zstd: corrupt data", "zstd: trailing data", lastByte},
  };
  return formats;
}

}  // namespace tessaloom::testing
