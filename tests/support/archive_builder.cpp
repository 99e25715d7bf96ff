// Tar and compressed data for tests (see archive_builder.h). Headers are written
// by hand so that the tests control every byte.
#include "support/archive_builder.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tessaloom::testing {
namespace {

// Writes v as zero-padded octal in len-1 digits and leaves the field's last byte as the NUL
// already there. For example, len 8 and mode 0644 give "0000644".
void putOctal(std::string& h, size_t off, size_t len, long long v) {
  char tmp[32];
  std::snprintf(tmp, sizeof tmp, "%0*llo", static_cast<int>(len - 1), v);
  std::memcpy(&h[off], tmp, len - 1);
}

std::string pad(std::string_view data) {
  std::string s(data);
  // Rounds up to whole 512-byte blocks with NULs: 700 bytes become 1024, 512 stays 512, and empty
  // stays empty.
  s.resize((s.size() + 511) / 512 * 512, '\0');
  return s;
}

}  // namespace

// Builds one 512-byte ustar header. Owner and group are 1000, named "user" and "group". A name or
// link name over 100 bytes is cut to 100, since no prefix field is filled.
std::string TarHeader(std::string_view name, char type, int mode, long long size,
                      std::string_view linkname, long long mtime) {
  std::string h(512, '\0');
  std::memcpy(&h[0], name.data(), std::min<size_t>(name.size(), 100));
  putOctal(h, 100, 8, mode);
  putOctal(h, 108, 8, 1000);
  putOctal(h, 116, 8, 1000);
  putOctal(h, 124, 12, size);
  putOctal(h, 136, 12, mtime);
  h[156] = type;
  std::memcpy(&h[157], linkname.data(), std::min<size_t>(linkname.size(), 100));
  std::memcpy(&h[257], "ustar\0" "00", 8);
  std::memcpy(&h[265], "user", 4);
  std::memcpy(&h[297], "group", 5);
  // The checksum is the sum of all header bytes with its own eight-byte field counted as spaces,
  // so the field is blanked before summing.
  std::memset(&h[148], ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  char tmp[8];
  std::snprintf(tmp, sizeof tmp, "%06o", sum);
  std::memcpy(&h[148], tmp, 7);  // six digits, NUL, then the space already there
  return h;
}

TarBuilder& TarBuilder::entry(std::string_view name, char type, int mode, std::string_view data,
                              std::string_view linkname, long long mtime) {
  // The header's size is the unpadded length of data, while the body that follows is padded to
  // whole blocks.
  data_ += TarHeader(name, type, mode, static_cast<long long>(data.size()), linkname, mtime);
  data_ += pad(data);
  return *this;
}

// Each record is "<len> <record>\n", where len counts its own digits. For "path=abc" (8 bytes),
// len starts at 10 with 2 digits, and 12 still has 2 digits, giving "12 path=abc\n", which is 12
// bytes. For a 7-byte record, 9+1 reaches 10, so digits grows to 2 and the total is 11.
TarBuilder& TarBuilder::pax(std::initializer_list<std::string_view> records, char type) {
  std::string body;
  for (std::string_view r : records) {
    // "<len> <record>\n" where len counts itself.
    size_t len = r.size() + 2;
    size_t digits = std::to_string(len).size();
    while (std::to_string(len + digits).size() != digits) ++digits;
    body += std::to_string(len + digits) + " " + std::string(r) + "\n";
  }
  return entry("PaxHeaders/x", type, 0644, body);
}

// A GNU 'L' entry whose NUL-terminated body carries the name of the entry added after it.
// gnuLongLink below does the same for a link target with type 'K'.
TarBuilder& TarBuilder::gnuLongName(std::string_view name) {
  std::string body(name);
  body += '\0';
  return entry("././@LongLink", 'L', 0644, body);
}

TarBuilder& TarBuilder::gnuLongLink(std::string_view target) {
  std::string body(target);
  body += '\0';
  return entry("././@LongLink", 'K', 0644, body);
}

TarBuilder& TarBuilder::zeroBlock() {
  data_ += std::string(512, '\0');
  return *this;
}

// Appends the bytes as they are, with no header and no padding.
TarBuilder& TarBuilder::raw(std::string_view bytes) {
  data_ += bytes;
  return *this;
}

std::string TarBuilder::tar(bool endMarker) const {
  // With the marker, two zero blocks (1024 bytes) end the archive.
  return endMarker ? data_ + std::string(1024, '\0') : data_;
}

util::ReadResult MemoryStream::Read(char* buf, size_t size) {
  util::ReadResult r;
  // Each call gives at most chunk_ bytes, however large buf is. Any error is reported only once
  // all the data has been read.
  r.n = std::min({size, chunk_, data_.size() - pos_});
  std::memcpy(buf, data_.data() + pos_, r.n);
  pos_ += r.n;
  if (r.n == 0) {
    if (error_.empty()) {
      r.status = util::ReadResult::kEnd;
    } else {
      r.status = util::ReadResult::kError;
      r.error = error_;
    }
  }
  return r;
}

std::string Gzip(std::string_view data, int level) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper rather than a zlib one. The
  // output is sized to deflateBound plus room, so a single Z_FINISH call completes and total_out
  // is the final length.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Xz(std::string_view data) {
  // Preset 6 with a CRC64 check, done in one call. pos comes back as the number of bytes written.
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  size_t pos = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(data.data()),
                              data.size(), reinterpret_cast<uint8_t*>(out.data()), &pos, out.size()) != LZMA_OK) {
    throw std::runtime_error("lzma_easy_buffer_encode failed");
  }
  out.resize(pos);
  return out;
}

std::string Bzip2(std::string_view data) {
  // The bound libbz2 documents: 1% more and 600 bytes.
  unsigned int n = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  std::string out(n, '\0');
  if (BZ2_bzBuffToBuffCompress(out.data(), &n, const_cast<char*>(data.data()),
                               static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK) {
    throw std::runtime_error("BZ2_bzBuffToBuffCompress failed");
  }
  out.resize(n);
  return out;
}

std::string Zstd(std::string_view data, bool contentSize) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  // contentSize decides whether the frame declares its decompressed size, so tests can build
  // frames both with and without it. The checksum is always on.
  ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, contentSize ? 1 : 0);
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const size_t n = ZSTD_compress2(c, out.data(), out.size(), data.data(), data.size());
  // The context is freed before the result is checked, so a failed compression throws without
  // leaving it allocated.
  ZSTD_freeCCtx(c);
  if (ZSTD_isError(n)) throw std::runtime_error("ZSTD_compress2 failed");
  out.resize(n);
  return out;
}

}  // namespace tessaloom::testing
