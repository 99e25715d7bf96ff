// Fuzzes the gzip decompressor, read to its end through buffers of varying
// size, and checks it against zlib: when zlib decodes every member of the
// input with nothing left over, the decompressor must succeed with the same
// bytes; when the decompressor succeeds, its bytes must be zlib's wherever
// zlib succeeds too (ISA-L may accept a few deflate streams zlib refuses).
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_stream.h"
#include "archive/gzip_stream.h"

using namespace tessaloom;

namespace {

constexpr size_t kMaxOutput = 64 << 20;

// All members with zlib; false on any error, on trailing bytes, on an empty
// input and on output beyond kMaxOutput.
bool zlibGunzip(std::string_view in, std::string& out) {
  if (in.empty()) return false;
  while (!in.empty()) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) abort();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buf[16384];
    int ret;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      ret = inflate(&z, Z_NO_FLUSH);
      out.append(buf, sizeof buf - z.avail_out);
    } while (ret == Z_OK && out.size() <= kMaxOutput);
    in.remove_prefix(in.size() - z.avail_in);
    inflateEnd(&z);
    if (ret != Z_STREAM_END) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::MemoryStream src(input, 1 + (size * 131) % 4096);
  archive::GzipStream gz(src);
  std::string got;
  std::string error;
  if (util::Error e = gz.open()) {
    error = *e;
  } else {
    char buf[70000];
    for (size_t round = 0;; ++round) {
      // Small and large requests in turn.
      const size_t want = 1 + (round * 7919 + size) % sizeof buf;
      util::ReadResult r = gz.Read(buf, want);
      if (r.n > want) abort();
      if (r.n == 0 && r.status == util::ReadResult::kOk) abort();  // no progress
      got.append(buf, r.n);
      if (r.status == util::ReadResult::kEnd) break;
      if (r.status == util::ReadResult::kError) {
        error = r.error;
        break;
      }
      if (got.size() > kMaxOutput) return 0;
    }
  }

  std::string want;
  const bool zlibOK = zlibGunzip(input, want);
  // zlib refuses reserved header flags, which the decompressor ignores.
  const bool reservedFlags = size >= 4 && (data[3] & 0xe0) != 0;
  if (zlibOK && !reservedFlags && !error.empty()) {
    fprintf(stderr, "zlib decodes %zu bytes, the decompressor fails: %s\n", want.size(), error.c_str());
    abort();
  }
  if (zlibOK && error.empty() && got != want) {
    fprintf(stderr, "output differs from zlib's (%zu vs %zu bytes)\n", got.size(), want.size());
    abort();
  }
  return 0;
}
