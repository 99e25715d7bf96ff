// The decompressors behind unpacking, over every format and picked by the
// stream's first bytes: units read back to back, the exact errors for short,
// corrupt and trailing input, and data in no format refused as gzip.
#include <gtest/gtest.h>

#include <lzma.h>

#include <random>

#include "archive/any_decoder.h"
#include "archive/xz_stream.h"
#include "support/archive_builder.h"
#include "support/compression_formats.h"

namespace tessaloom::archive {
namespace {

using testing::Bzip2;
using testing::CompressionFormat;
using testing::CompressionFormats;
using testing::Gzip;
using testing::MemoryStream;
using testing::Xz;
using testing::Zstd;

struct Drained {
  std::string data;
  std::string error;  // empty when the stream ended cleanly
};

Drained drain(util::Stream& s, size_t bufSize) {
  Drained d;
  std::string buf(bufSize, '\0');
  for (;;) {
    util::ReadResult r = s.Read(buf.data(), buf.size());
    d.data.append(buf.data(), r.n);
    if (r.status == util::ReadResult::kEnd) return d;
    if (r.status == util::ReadResult::kError) {
      d.error = r.error;
      return d;
    }
    if (r.n == 0) {
      d.error = "no progress";
      return d;
    }
  }
}

// Opens input as the tool does and reads it to its end.
Drained decode(const std::string& input, size_t chunk = 4096, size_t bufSize = 65536, std::string* format = nullptr) {
  MemoryStream src(input, chunk);
  AnyDecoder dec(src);
  if (util::Error e = dec.open()) return {"", *e};
  if (format) *format = dec.format();
  return drain(dec, bufSize);
}

std::string mixedData(size_t n) {
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < n) {
    s += "line " + std::to_string(s.size()) + " of text\n";
    for (int i = 0; i < 40; ++i) s += static_cast<char>(rng());
  }
  s.resize(n);
  return s;
}

TEST(DecoderTest, EveryFormatDecodesWhatWasCompressed) {
  const std::string big = mixedData(3 << 19);
  for (const CompressionFormat& f : CompressionFormats()) {
    struct Case {
      const char* what;
      std::string input;
      std::string want;
    } cases[] = {
        {"one unit", f.compress("hello, world\n"), "hello, world\n"},
        {"empty", f.compress(""), ""},
        {"large", f.compress(big), big},
        {"two units", f.compress("one ") + f.compress("two"), "one two"},
        {"three units, one empty", f.compress("one ") + f.compress("") + f.compress("three"), "one three"},
    };
    for (const Case& c : cases) {
      for (size_t chunk : {size_t{1}, size_t{7}, size_t{1} << 20}) {
        for (size_t bufSize : {size_t{1}, size_t{512}, size_t{1} << 20}) {
          if (c.input.size() > 100000 && (chunk < 100 || bufSize < 100)) continue;
          std::string format;
          Drained d = decode(c.input, chunk, bufSize, &format);
          EXPECT_EQ(format, f.name) << c.what;
          EXPECT_EQ(d.error, "") << f.name << " " << c.what << " chunk " << chunk << " buf " << bufSize;
          EXPECT_TRUE(d.data == c.want) << f.name << " " << c.what << " chunk " << chunk << " buf " << bufSize;
        }
      }
    }
  }
}

TEST(DecoderTest, BrokenStreamsNameTheirFormat) {
  const std::string data = mixedData(200000);
  for (const CompressionFormat& f : CompressionFormats()) {
    const std::string c = f.compress(data);
    std::string checkChanged = c;
    checkChanged[f.checkByte(c)] ^= 0x80;
    const std::string next = f.compress("more");
    const std::pair<std::string, std::string> cases[] = {
        {c.substr(0, c.size() / 2), f.unexpectedEnd},
        {c.substr(0, c.size() - 1), f.unexpectedEnd},
        {checkChanged, f.corrupt},
        {c + "trailing garbage", f.trailing},
        {c + "jk", f.trailing},  // fewer bytes than a magic
        {c + f.magic.substr(0, 2), f.unexpectedEnd},  // a unit cut inside its magic
        {c + next.substr(0, next.size() - 2), f.unexpectedEnd},
        {c + f.compress("more") + "\x01", f.trailing},
    };
    for (const auto& [input, want] : cases) {
      Drained d = decode(input);
      EXPECT_EQ(d.error, want) << f.name << ", " << input.size() << " bytes";
      EXPECT_LE(d.data.size(), data.size() + 4);
      EXPECT_EQ(d.data.substr(0, std::min(d.data.size(), data.size())), data.substr(0, d.data.size()))
          << f.name << ": output before the error is the real data";
    }
    // A byte changed amid the compressed data breaks its coding or a check.
    std::string middle = c;
    middle[c.size() / 2] ^= 0x10;
    const std::string got = decode(middle).error;
    if (f.name == "gzip") {
      EXPECT_TRUE(got == "flate: corrupt input" || got == f.corrupt) << got;
    } else {
      EXPECT_EQ(got, f.corrupt);
    }
  }
}

// A stream of one small xz block whose LZMA2 dictionary size is set to
// (2 + bits % 2) << (bits / 2 + 11) bytes (30: 128 MiB, 32: 256 MiB, 40:
// 4 GiB - 1) with the block header's CRC-32 set right.
std::string xzWithDictionary(uint8_t bits) {
  std::string s = Xz("small");
  const size_t header = 12, headerSize = (static_cast<uint8_t>(s[header]) + 1) * 4;
  const size_t filter = s.find(std::string("\x21\x01", 2), header);
  EXPECT_LT(filter, header + headerSize);
  s[filter + 2] = static_cast<char>(bits);
  const uint32_t crc = lzma_crc32(reinterpret_cast<const uint8_t*>(s.data() + header), headerSize - 4, 0);
  for (int i = 0; i < 4; ++i) s[header + headerSize - 4 + i] = static_cast<char>(crc >> (8 * i));
  return s;
}

// A zstd frame whose header names a window of 2^windowLog bytes.
std::string zstdWithWindow(int windowLog) {
  std::string s = Zstd("small", false);
  const uint8_t descriptor = static_cast<uint8_t>(s[4]);
  EXPECT_EQ(descriptor & 0x20, 0) << "a window descriptor follows";
  EXPECT_EQ(descriptor & 0x03, 0) << "no dictionary id";
  s[5] = static_cast<char>((windowLog - 10) << 3);
  return s;
}

// A zstd frame of data (at most 255 bytes) whose header declares size bytes
// of content instead: single segment, a one-byte content size.
std::string zstdDeclaring(std::string_view data, uint8_t size) {
  std::string s = Zstd(data);
  EXPECT_EQ(static_cast<uint8_t>(s[4]) & 0xe3, 0x20) << "single segment, one-byte size, no dictionary id";
  EXPECT_EQ(static_cast<uint8_t>(s[5]), data.size());
  s[5] = static_cast<char>(size);
  return s;
}

TEST(DecoderTest, WhatEachFormatAllowsBetweenUnitsAndItsMemoryLimit) {
  const std::string a = "first ", b = "second";
  const std::string skippable = std::string("\x5a\x2a\x4d\x18\x03\x00\x00\x00" "abc", 11);
  const std::pair<std::string, std::string> ok[] = {
      {Xz(a) + std::string(4, '\0') + Xz(b), a + b},  // stream padding
      {Xz(a) + std::string(8, '\0'), a},
      {Zstd(a) + skippable + Zstd(b), a + b},
      {Zstd(a) + skippable, a},
      {xzWithDictionary(30), "small"},  // 128 MiB, twice what xz -9 uses
      {zstdWithWindow(27), "small"},    // 128 MiB
  };
  for (const auto& [input, want] : ok) {
    Drained d = decode(input);
    EXPECT_EQ(d.error, "") << want;
    EXPECT_EQ(d.data, want);
  }
  const std::pair<std::string, std::string> bad[] = {
      {Xz(a) + std::string(3, '\0'), "xz: trailing data"},  // padding comes in fours
      {Xz(a) + std::string(4, '\0') + "junk", "xz: trailing data"},
      {Xz(a) + std::string(5, '\0') + Xz(b), "xz: trailing data"},
      {xzWithDictionary(40), "xz: memory limit exceeded"},
      {xzWithDictionary(32), "xz: memory limit exceeded"},  // 256 MiB and the decoder's own
      {Bzip2(a) + "BZh0", "bzip2: trailing data"},  // no block size 0
      {"BZh0" + Bzip2(a).substr(4), "bzip2: corrupt data"},
      {zstdWithWindow(28), "zstd: memory limit exceeded"},
      {Zstd(a) + skippable.substr(0, 9), "zstd: unexpected end of data"},
      // The content size in the header is checked, with the content checksum
      // matching and the frame read in pieces.
      {zstdDeclaring("", 32), "zstd: corrupt data"},
      {zstdDeclaring(a, 5), "zstd: corrupt data"},
      {zstdDeclaring(a, 7), "zstd: corrupt data"},
  };
  for (const auto& [input, want] : bad) {
    for (size_t chunk : {size_t{1}, size_t{4096}}) {
      EXPECT_EQ(decode(input, chunk).error, want) << input.size() << " bytes, chunk " << chunk;
    }
  }
}

TEST(DecoderTest, DataInNoFormatIsRefusedAsGzip) {
  const std::pair<std::string, std::string> cases[] = {
      {"<html>not found</html>", "gzip: invalid header"},
      {std::string(1024, '\0'), "gzip: invalid header"},
      {"BZ!h91AY&SY", "gzip: invalid header"},
      {"BZip2 is not this", "gzip: invalid header"},
      {std::string("\xfd" "7zXZ\x01 and more", 14), "gzip: invalid header"},
      {"\x28\xb5\x2f\xfe and more", "gzip: invalid header"},
      {"PK\x03\x04", "gzip: invalid header"},
      {testing::TarBuilder().file("a", "b").tar(), "gzip: invalid header"},
      {"", "EOF"},
      // The whole stream is the start of a magic: that format, cut short.
      {"\x1f", "unexpected EOF"},
      {"BZ", "bzip2: unexpected end of data"},
      {"BZh", "bzip2: unexpected end of data"},
      {"\xfd" "7zX", "xz: unexpected end of data"},
      {"\x28\xb5\x2f", "zstd: unexpected end of data"},
  };
  for (const auto& [input, want] : cases) {
    for (size_t chunk : {size_t{1}, size_t{4096}}) {
      EXPECT_EQ(decode(input, chunk).error, want) << input;
    }
  }
  // Each decompressor on its own checks its magic too.
  MemoryStream src(Gzip("x"));
  XzStream xz(src);
  EXPECT_EQ(xz.open(), "xz: corrupt data");
}

TEST(DecoderTest, SourceErrorsPassThroughAndTheSourceOutlivesTheDecompressor) {
  const std::string reset = "Get \"http://x/\": connection reset";
  for (const CompressionFormat& f : CompressionFormats()) {
    const std::string c = f.compress(mixedData(100000));
    for (size_t cut : {size_t{2}, c.size() / 2}) {
      MemoryStream src(c.substr(0, cut), 1000, reset);
      {
        AnyDecoder dec(src);
        util::Error e = dec.open();
        EXPECT_EQ(e.value_or(drain(dec, 4096).error), reset) << f.name << " cut at " << cut;
      }
      EXPECT_EQ(src.consumed(), cut);
      char buf[16];
      EXPECT_EQ(src.Read(buf, sizeof buf).error, reset);
    }
  }
}

TEST(DecoderTest, NextUnitIsReadOnlyWhenMoreOutputIsWanted) {
  // Bytes after the first unit are not looked at while its own output
  // satisfies the reader: an archive followed by junk still reads fully.
  for (const CompressionFormat& f : CompressionFormats()) {
    MemoryStream src(f.compress("exactly this") + "junk that is no unit", 1 << 20);
    AnyDecoder dec(src);
    ASSERT_EQ(dec.open(), std::nullopt);
    char buf[12];
    util::ReadResult r = dec.Read(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, r.n), "exactly this") << f.name;
    EXPECT_EQ(r.status, util::ReadResult::kOk) << f.name;
    EXPECT_EQ(dec.Read(buf, sizeof buf).error, f.trailing);
  }
}

}  // namespace
}  // namespace tessaloom::archive
