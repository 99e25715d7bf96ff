// The compression formats a tarball may come in, as a table for tests that
// run the same cases over each: how to make a unit (member, stream, frame),
// its magic, the errors the tool gives for it, and where its check of the
// decoded data lies.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::testing {

struct CompressionFormat {
  std::string name;  // "gzip", "xz", "bzip2", "zstd"
  std::string (*compress)(std::string_view data);
  std::string magic;
  std::string unexpectedEnd;  // the stream cut short
  std::string corrupt;        // a check that does not match
  std::string trailing;       // bytes after the last unit that are none
  // The offset of a byte whose high bit lies in the check over the decoded
  // data (gzip's CRC-32, xz's block CRC-64, bzip2's combined CRC, zstd's
  // content checksum) of a single unit made by compress.
  size_t (*checkByte)(const std::string& unit);
};

const std::vector<CompressionFormat>& CompressionFormats();

}  // namespace tessaloom::testing
