// The gzip decompressor: members, concatenation, header fields, and the exact
// errors for short, foreign and corrupt input.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

#include "archive/gzip_stream.h"
#include "support/archive_builder.h"

namespace tessaloom::archive {
namespace {

using testing::Gzip;
using testing::MemoryStream;

// The output of one drain and how the stream ended.
struct Drained {
  std::string data;
  std::string error;  // empty when the stream ended cleanly
};

// Reads until the stream reports its end or an error, keeping the bytes delivered with that final
// status too. An Ok read of zero bytes stops with "no progress", so a stalled decompressor fails
// the test instead of looping forever.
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

// Deterministic data of exactly n bytes: numbered text lines, each followed by 40 bytes from a
// generator seeded with 7, so the input compresses only in part and every run sees the same bytes.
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

// A member whose header carries the given flags and fields.
std::string withHeader(std::string_view payload, unsigned char flags, std::string_view fields) {
  // Keeps the 10 fixed header bytes of Gzip's output, overwrites byte 3 (the flag byte) and
  // inserts the fields right after it; the caller must write the fields in the order and form the
  // gzip format gives those flags.
  std::string member = Gzip(payload);
  std::string h = member.substr(0, 10);
  h[3] = static_cast<char>(flags);
  return h + std::string(fields) + member.substr(10);
}

TEST(GzipStreamTest, DecompressesWhatWasCompressed) {
  const std::string big = mixedData(3 << 20);
  // The NUL that ends the file name is appended separately, since a string literal would stop at
  // it.
  const std::string name = std::string("file.tar") + '\0';
  // A two-byte little-endian length of 4 followed by four bytes of data; the explicit size 6 keeps
  // the NUL inside the length.
  const std::string extra = std::string("\x04\x00" "abcd", 6);
  struct Case {
    const char* what;
    std::string input;
    std::string want;
  } cases[] = {
      {"one member", Gzip("hello, world\n"), "hello, world\n"},
      {"empty member", Gzip(""), ""},
      {"large member", Gzip(big), big},
      {"three members", Gzip("one ") + Gzip("") + Gzip("three"), "one three"},
      {"name and comment", withHeader("x", 0x08 | 0x10, name + "a comment" + '\0'), "x"},
      {"extra field", withHeader("yz", 0x04, extra), "yz"},
  };
  for (const Case& c : cases) {
    // chunk is passed to the source stream and bufSize sets the read buffer, each from one byte up
    // to 1 MiB, so header fields and deflate data are split across reads at many points.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{1} << 20}) {
      for (size_t bufSize : {size_t{1}, size_t{512}, size_t{1} << 20}) {
        // The 3 MiB input is skipped with chunks or buffers under 100 bytes, which would take
        // millions of reads.
        if (c.input.size() > 100000 && (chunk < 100 || bufSize < 100)) continue;
        MemoryStream src(c.input, chunk);
        GzipStream gz(src);
        ASSERT_EQ(gz.open(), std::nullopt) << c.what;
        Drained d = drain(gz, bufSize);
        EXPECT_EQ(d.error, "") << c.what << " chunk " << chunk << " buf " << bufSize;
        // Compares with == rather than EXPECT_EQ, so a mismatch does not print megabytes of data.
        EXPECT_TRUE(d.data == c.want) << c.what << " chunk " << chunk << " buf " << bufSize;
      }
    }
  }
}

TEST(GzipStreamTest, HeaderCRCIsChecked) {
  std::string member = Gzip("data");
  std::string header = member.substr(0, 10);
  // Flag 0x02 announces a two-byte header CRC after the fixed 10 bytes.
  header[3] = 0x02;
  // CRC-16 of the header is the low half of its CRC-32.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(header.data()), 10);
  // The CRC is stored low byte first.
  std::string good = header + static_cast<char>(crc & 0xff) + static_cast<char>((crc >> 8) & 0xff) + member.substr(10);
  std::string bad = good;
  // Flipping one bit of the stored CRC must make open refuse the header.
  bad[10] ^= 1;
  MemoryStream g(good);
  GzipStream gz(g);
  ASSERT_EQ(gz.open(), std::nullopt);
  EXPECT_EQ(drain(gz, 64).data, "data");
  MemoryStream b(bad);
  GzipStream gz2(b);
  EXPECT_EQ(gz2.open(), "gzip: invalid header");
}

TEST(GzipStreamTest, OpenErrors) {
  const std::string member = Gzip("payload");
  std::string otherMethod = member;
  // Byte 2 is the compression method, and a value other than deflate's is refused.
  otherMethod[2] = 7;
  // An empty source gives "EOF" and a cut header gives "unexpected EOF". Bytes that already differ
  // from a gzip header give "gzip: invalid header" even when there are fewer than a header's
  // worth, as with "PK".
  const std::pair<std::string, std::string> cases[] = {
      {"", "EOF"},
      {"\x1f", "unexpected EOF"},
      {member.substr(0, 9), "unexpected EOF"},
      {withHeader("x", 0x08, "no terminator"), "unexpected EOF"},  // cut below
      {"<html>not found</html>", "gzip: invalid header"},
      {std::string(1024, '\0'), "gzip: invalid header"},
      {otherMethod, "gzip: invalid header"},
      {"PK", "gzip: invalid header"},  // not gzip, however short
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string input = cases[i].first;
    // Case 3 keeps the 10 header bytes and 5 bytes of the name, so no terminator is read; this
    // depends on the case order above.
    if (i == 3) input = input.substr(0, 10 + 5);  // ends inside the file name
    // Three bytes per read, so the header arrives in pieces.
    MemoryStream src(input, 3);
    GzipStream gz(src);
    EXPECT_EQ(gz.open(), cases[i].second) << i;
  }
}

TEST(GzipStreamTest, ReadErrors) {
  const std::string data = mixedData(200000);
  const std::string member = Gzip(data);
  std::string badCRC = member;
  // The trailer is the CRC-32 then the length, each four bytes low byte first. size - 8 hits the
  // CRC's first byte and size - 1 the length's top byte, and both faults are reported as an
  // invalid checksum.
  badCRC[badCRC.size() - 8] ^= 0x55;
  std::string badLength = member;
  badLength[badLength.size() - 1] ^= 0x01;
  // A deflate block of the reserved type 3.
  std::string badBlock = member.substr(0, 10) + "\x07" + std::string(20, 'x');
  // In badBlock's 0x07 the low bit marks the last block and the next two bits, both set, give type
  // 3. After a full member, further bytes are taken as the next member's header: wrong bytes, even
  // just two, are an invalid header, while a lone 0x1f or a cut member is unexpected EOF.
  const std::pair<std::string, std::string> cases[] = {
      {member.substr(0, member.size() / 2), "unexpected EOF"},
      {member.substr(0, member.size() - 3), "unexpected EOF"},  // inside the trailer
      {badCRC, "gzip: invalid checksum"},
      {badLength, "gzip: invalid checksum"},
      {badBlock, "flate: corrupt input"},
      {member + "trailing garbage", "gzip: invalid header"},
      {member + "jk", "gzip: invalid header"},  // fewer bytes than a header
      {member + "\x1f", "unexpected EOF"},       // a member cut short
      {member + Gzip("x").substr(0, 5), "unexpected EOF"},
  };
  for (const auto& [input, want] : cases) {
    MemoryStream src(input, 4096);
    GzipStream gz(src);
    ASSERT_EQ(gz.open(), std::nullopt) << want;
    Drained d = drain(gz, 65536);
    EXPECT_EQ(d.error, want);
    // Whatever came before the error must be a prefix of the real data.
    EXPECT_LE(d.data.size(), data.size());
    EXPECT_EQ(d.data, data.substr(0, d.data.size())) << "output before the error is the real data";
  }
}

TEST(GzipStreamTest, SourceErrorsPassThroughAndTheSourceOutlivesTheDecompressor) {
  const std::string member = Gzip(mixedData(100000));
  // The third argument is the error the source reports after its 5000 bytes; it must reach the
  // reader unchanged.
  MemoryStream src(member.substr(0, 5000), 1000, "Get \"http://x/\": connection reset");
  {
    GzipStream gz(src);
    ASSERT_EQ(gz.open(), std::nullopt);
    EXPECT_EQ(drain(gz, 4096).error, "Get \"http://x/\": connection reset");
  }
  // Destroying the decompressor leaves its source as it was: still readable,
  // at the same place.
  EXPECT_EQ(src.consumed(), 5000u);
  char buf[16];
  util::ReadResult r = src.Read(buf, sizeof buf);
  EXPECT_EQ(r.status, util::ReadResult::kError);
  EXPECT_EQ(r.error, "Get \"http://x/\": connection reset");
}

TEST(GzipStreamTest, NextMemberIsReadOnlyWhenMoreOutputIsWanted) {
  // Bytes after the first member are not looked at while its own output
  // satisfies the reader: an archive followed by junk still reads fully.
  const std::string member = Gzip("exactly this");
  MemoryStream src(member + "junk that is no gzip", 1 << 20);
  GzipStream gz(src);
  ASSERT_EQ(gz.open(), std::nullopt);
  char buf[12];
  // The buffer holds exactly the payload: this read returns it with kOk, and only the next read
  // looks past the member and meets the junk.
  util::ReadResult r = gz.Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, r.n), "exactly this");
  EXPECT_EQ(r.status, util::ReadResult::kOk);
  EXPECT_EQ(gz.Read(buf, sizeof buf).error, "gzip: invalid header");
}

}  // namespace
}  // namespace tessaloom::archive
