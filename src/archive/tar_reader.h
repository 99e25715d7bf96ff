// A small tar archive reader over a byte stream: POSIX ustar and pax
// (extended headers, their "path", "linkpath", "size" and "mtime" records)
// and the GNU extensions (long names and link names, old GNU headers,
// base-256 numbers). Extended and long-name headers are consumed here and
// never show up as entries.
#pragma once
#include <time.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"
#include "util/stream.h"

namespace tessaloom::archive {

struct TarEntry {
  char type = '0';       // the header's type flag
  std::string name;      // full path as recorded (prefix, pax path or GNU long name applied)
  std::string linkname;  // a link's target as recorded (pax linkpath or GNU long link name applied)
  uint32_t mode = 0;     // the header's mode field, all bits
  int64_t size = 0;      // bytes of data that follow the header
  // The modification time (pax mtime, with its fraction, applied); none when
  // the header's field is no number this reader takes (negative included).
  std::optional<struct timespec> mtime;
};

class TarReader {
 public:
  // in is read but not owned.
  explicit TarReader(util::Stream& in);

  // The next entry, or no value at the end of the archive: two zero blocks,
  // or the input ending exactly where a header would begin (after none or
  // one zero block). Data of the previous entry not yet read is skipped.
  // Errors: "tar: invalid header", "unexpected EOF", or the input's error.
  util::Result<std::optional<TarEntry>> next();

  // The next piece of the current entry's data, taken straight from the
  // reader's buffer (valid until the next call); empty at the entry's end.
  util::Result<std::string_view> data();

 private:
  // Makes at least want bytes available at pos_; false at the end of input
  // (with fewer bytes) or on error (readError_ set).
  bool ensure(size_t want);
  util::Error skip(int64_t n);
  util::Result<std::string> readSpecial(int64_t size);

  util::Stream& in_;
  std::unique_ptr<char[]> buf_;
  size_t pos_ = 0, end_ = 0;
  bool inEnded_ = false;
  std::string readError_;
  int64_t remaining_ = 0;  // data of the current entry not yet handed out
  int64_t padding_ = 0;    // zero fill after it up to the block boundary
  bool done_ = false;
};

}  // namespace tessaloom::archive
