// Fuzzes the decompressors as unpacking uses them: the input goes to
// AnyDecoder, which picks gzip, xz, bzip2 or zstd by its first bytes, and is
// read to its end through buffers of varying size. Checked besides crashes
// and hangs: every read moves, the end comes only once the whole input has
// been read, and for xz and zstd the output of a clean end is what the
// library's one-shot decoder makes of the whole input. The input is also
// compressed here in one of the formats (picked by its length), cut in two
// units at a point it picks, and must decode back to itself exactly.
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_stream.h"
#include "archive/any_decoder.h"

using namespace tessaloom;

namespace {

constexpr size_t kMaxOutput = 64 << 20;

struct Outcome {
  std::string data;
  std::string error;  // empty after a clean end
  std::string format;
  bool overflow = false;  // stopped at kMaxOutput
};

Outcome decode(std::string_view input) {
  Outcome o;
  fuzz::MemoryStream src(input, 1 + (input.size() * 131) % 4096);
  archive::AnyDecoder dec(src);
  if (util::Error e = dec.open()) {
    o.error = *e;
    return o;
  }
  o.format = dec.format();
  static char buf[70000];
  for (size_t round = 0;; ++round) {
    const size_t want = 1 + (round * 7919 + input.size()) % sizeof buf;
    util::ReadResult r = dec.Read(buf, want);
    if (r.n > want) abort();
    if (r.n == 0 && r.status == util::ReadResult::kOk) abort();  // no progress
    o.data.append(buf, r.n);
    if (r.status == util::ReadResult::kEnd) {
      if (src.Read(buf, 1).n != 0) {
        fprintf(stderr, "%s: end reported before the input ended\n", o.format.c_str());
        abort();
      }
      return o;
    }
    if (r.status == util::ReadResult::kError) {
      o.error = r.error.empty() ? "empty error" : r.error;
      return o;
    }
    if (o.data.size() > kMaxOutput) {
      o.overflow = true;
      return o;
    }
  }
}

// The library's own one-shot decoding of every xz stream or zstd frame in
// the input into exactly size bytes; false when it refuses.
bool oneShot(const std::string& format, std::string_view in, size_t size, std::string& out) {
  out.assign(size + 1, '\0');  // a byte more, so that more output is noticed
  if (format == "xz") {
    uint64_t memlimit = 256 << 20;
    size_t inPos = 0, outPos = 0;
    lzma_ret ret = lzma_stream_buffer_decode(&memlimit, LZMA_CONCATENATED, nullptr,
                                             reinterpret_cast<const uint8_t*>(in.data()), &inPos, in.size(),
                                             reinterpret_cast<uint8_t*>(out.data()), &outPos, out.size());
    out.resize(outPos);
    return ret == LZMA_OK && inPos == in.size();
  }
  const size_t n = ZSTD_decompress(out.data(), out.size(), in.data(), in.size());
  if (ZSTD_isError(n)) return false;
  out.resize(n);
  return true;
}

// The encoders are set small (windows of a few kB, fast levels): what they
// would clear and allocate for large windows would take most of a run.
std::string compress(int format, std::string_view d) {
  std::string out;
  switch (format) {
    case 0: {
      z_stream z{};
      if (deflateInit2(&z, 1, Z_DEFLATED, 9 + 16, 1, Z_DEFAULT_STRATEGY) != Z_OK) abort();
      out.resize(deflateBound(&z, d.size()) + 64);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.data()));
      z.avail_in = static_cast<uInt>(d.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      if (deflate(&z, Z_FINISH) != Z_STREAM_END) abort();
      out.resize(z.total_out);
      deflateEnd(&z);
      return out;
    }
    case 1: {
      lzma_options_lzma opt;
      if (lzma_lzma_preset(&opt, 0)) abort();
      opt.dict_size = LZMA_DICT_SIZE_MIN;
      const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
      out.resize(lzma_stream_buffer_bound(d.size()));
      size_t pos = 0;
      if (lzma_stream_buffer_encode(const_cast<lzma_filter*>(filters), LZMA_CHECK_CRC32, nullptr,
                                    reinterpret_cast<const uint8_t*>(d.data()), d.size(),
                                    reinterpret_cast<uint8_t*>(out.data()), &pos, out.size()) != LZMA_OK) {
        abort();
      }
      out.resize(pos);
      return out;
    }
    case 2: {
      unsigned int n = static_cast<unsigned int>(d.size() + d.size() / 100 + 600);
      out.resize(n);
      if (BZ2_bzBuffToBuffCompress(out.data(), &n, const_cast<char*>(d.data()), static_cast<unsigned int>(d.size()),
                                   1, 0, 0) != BZ_OK) {
        abort();
      }
      out.resize(n);
      return out;
    }
    default: {
      static ZSTD_CCtx* const c = ZSTD_createCCtx();  // reused: its tables fit the input
      out.resize(ZSTD_compressBound(d.size()));
      const size_t n = ZSTD_compressCCtx(c, out.data(), out.size(), d.data(), d.size(), 1);
      if (ZSTD_isError(n)) abort();
      out.resize(n);
      return out;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const Outcome o = decode(input);
  if (!o.overflow && o.error.empty() && (o.format == "xz" || o.format == "zstd")) {
    std::string want;
    if (!oneShot(o.format, input, o.data.size(), want) || want != o.data) {
      fprintf(stderr, "%s: the one-shot decoder disagrees (%zu bytes decoded)\n", o.format.c_str(), o.data.size());
      abort();
    }
  }

  const int format = static_cast<int>(size % 4);
  const size_t cut = size == 0 ? 0 : (data[0] * 257u + data[size - 1]) % (size + 1);
  const std::string packed = compress(format, input.substr(0, cut)) + compress(format, input.substr(cut));
  const Outcome back = decode(packed);
  if (!back.error.empty() || back.data != input) {
    fprintf(stderr, "format %d: round trip failed: %s (%zu of %zu bytes)\n", format, back.error.c_str(),
            back.data.size(), size);
    abort();
  }
  return 0;
}
