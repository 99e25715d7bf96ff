// The tar reader: formats written by the system's tar and by hand, the ways
// an archive may end, and the ways it may be broken.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "archive/tar_reader.h"
#include "support/archive_builder.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tessaloom::archive {
namespace {

using testing::MemoryStream;
using testing::TarBuilder;
using testing::TarHeader;

// One entry as readAll saw it: the type flag, the name, the mode bits, and all its data joined
// together.
struct Seen {
  char type;
  std::string name;
  uint32_t mode;
  std::string data;
};

// Every entry with its data, or the first error.
std::pair<std::vector<Seen>, std::string> readAll(const std::string& archive, size_t chunk = 1 << 20) {
  // Callers pass chunk sizes such as 333 or 200, which are not multiples of the 512-byte block.
  // This lets headers and data straddle reads from the stream.
  MemoryStream in(archive, chunk);
  TarReader tar(in);
  std::vector<Seen> seen;
  for (;;) {
    // An error result ends the walk and is returned with the entries completed so far. An empty
    // optional inside a good result is the clean end of the archive.
    auto next = tar.next();
    if (!next) return {seen, next.error()};
    if (!next->has_value()) return {seen, ""};
    Seen s{(*next)->type, (*next)->name, (*next)->mode, ""};
    for (;;) {
      // data() is called until it yields an empty piece, which ends the entry. If it fails first,
      // the entry being read is not added to seen.
      auto d = tar.data();
      if (!d) return {seen, d.error()};
      if (d->empty()) break;
      s.data += *d;
    }
    seen.push_back(s);
  }
}

// The pax header's path replaces the name of the file after it, and the GNU long name replaces
// "cut". Neither header appears as an entry of its own, and neither does the global 'g' header.
// The entry with type '\0' and a trailing slash is expected back as a directory, '5'.
TEST(TarReaderTest, EntriesOfEveryKind) {
  const std::string longName = std::string(150, 'n') + "/file";
  const std::string archive = TarBuilder()
                                  .dir("top/", 0700)
                                  .file("top/a.txt", "alpha", 04755)
                                  .entry("top/link", '2', 0777, "", "a.txt")
                                  .entry("top/hard", '1', 0644, "", "top/a.txt")
                                  .entry("top/tty", '3', 0620)
                                  .entry("top/fifo", '6', 0600)
                                  .pax({"path=" + longName, "mtime=1.5"})
                                  .file("ignored-short-name", "pax data")
                                  .pax({"comment=global"}, 'g')
                                  .gnuLongName("gnu/" + std::string(120, 'g'))
                                  .file("cut", std::string(1000, 'z'), 0600)
                                  .entry("old-style-dir/", '\0', 0755)
                                  .tar();
  // A chunk of 333 bytes makes every header and data block span two reads.
  auto [seen, err] = readAll(archive, 333);
  ASSERT_EQ(err, "");
  const std::vector<Seen> want = {
      {'5', "top/", 0700, ""},
      {'0', "top/a.txt", 04755, "alpha"},
      {'2', "top/link", 0777, ""},
      {'1', "top/hard", 0644, ""},
      {'3', "top/tty", 0620, ""},
      {'6', "top/fifo", 0600, ""},
      {'0', longName, 0644, "pax data"},
      {'0', "gnu/" + std::string(120, 'g'), 0600, std::string(1000, 'z')},
      {'5', "old-style-dir/", 0755, ""},
  };
  // The size is asserted first so that the indexed comparisons below stay within both vectors.
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(seen[i].type, want[i].type) << i;
    EXPECT_EQ(seen[i].name, want[i].name) << i;
    EXPECT_EQ(seen[i].mode, want[i].mode) << i;
    EXPECT_EQ(seen[i].data, want[i].data) << i;
  }
}

// Uses the tar program found on the path, which must accept these --format names and --sort=name.
// Sorting keeps the order of the archive stable from run to run.
TEST(TarReaderTest, ArchivesOfTheSystemTar) {
  testing::TempDir tmp;
  // deep is 2+90+1+90+1+5 = 189 characters, which is too long for the 100-byte name field. It can
  // still be split at a slash into the ustar prefix and name. veryLong is 323 characters and has a
  // 200-character component, so only pax or GNU long names can hold it.
  const std::string deep = "d/" + std::string(90, 'p') + "/" + std::string(90, 'q') + "/f.txt";  // needs the ustar prefix
  const std::string veryLong = "d/" + std::string(200, 'v') + "/" + std::string(120, 'w');      // needs pax or GNU
  testing::WriteFile(tmp / ("src/" + deep), "deep", 0640);
  testing::WriteFile(tmp / "src/d/run.sh", "#!/bin/sh\n", 0755);
  testing::RunOptions opts;
  opts.cwd = tmp / "src";
  struct Case {
    const char* format;
    std::string name;
  } cases[] = {{"ustar", deep}, {"pax", veryLong}, {"gnu", veryLong}, {"oldgnu", veryLong}};
  for (const Case& c : cases) {
    // The very long file is created before the pax run and then kept for gnu and oldgnu. The ustar
    // archive is made before it exists, since that format cannot store the name.
    if (c.name == veryLong) testing::WriteFile(tmp / ("src/" + veryLong), "long", 0600);
    std::string out = tmp / (std::string(c.format) + ".tar");
    auto r = testing::RunProgram("tar", {"--format=" + std::string(c.format), "--sort=name", "-cf", out, "d"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    auto [seen, err] = readAll(testing::ReadFile(out));
    ASSERT_EQ(err, "") << c.format;
    bool found = false, script = false;
    for (const Seen& s : seen) {
      if (s.name == c.name) found = s.type == '0' && (s.data == "deep" || s.data == "long");
      // Only the permission bits are compared, so any other bits that a format stores in the mode
      // field do not matter.
      if (s.name == "d/run.sh") script = s.data == "#!/bin/sh\n" && (s.mode & 0777) == 0755;
    }
    EXPECT_TRUE(found) << c.format;
    EXPECT_TRUE(script) << c.format;
  }
}

TEST(TarReaderTest, HowArchivesEnd) {
  // tar(false) leaves out the end-of-archive marker, so the cases below can append their own
  // ending.
  const std::string one = TarBuilder().file("a", "1").tar(false);
  std::string badSum = TarBuilder().file("a", "1").tar();
  // Changing the first byte of the name without redoing the checksum makes the stored checksum
  // wrong.
  badSum[0] = 'b';
  std::string badSize = TarBuilder().file("a", "1").tar();
  // Offset 124 is the start of the size field, and '9' is not an octal digit.
  badSize[124] = '9';
  const struct {
    const char* what;
    std::string archive;
    size_t entries;
    std::string error;
  } cases[] = {
      {"end marker", one + std::string(1024, '\0'), 1, ""},
      {"end marker and record padding", one + std::string(10240, '\0'), 1, ""},
      {"no end marker", one, 1, ""},
      {"one zero block", one + std::string(512, '\0'), 1, ""},
      {"empty input", "", 0, ""},
      {"zero block then an entry", TarBuilder().file("a", "1").zeroBlock().file("b", "2").tar(), 1, "tar: invalid header"},
      {"zero block then part of a block", one + std::string(512, '\0') + "x", 1, "unexpected EOF"},
      {"cut inside the data", TarBuilder().file("a", std::string(2000, 'x')).tar().substr(0, 1500), 0, "unexpected EOF"},
      {"cut inside the padding", TarBuilder().file("a", "1").tar(false).substr(0, 700), 1, "unexpected EOF"},
      {"cut inside a header", one + TarBuilder().file("b", "2").tar().substr(0, 100), 1, "unexpected EOF"},
      {"checksum wrong", badSum, 0, "tar: invalid header"},
      {"size not octal", badSize, 0, "tar: invalid header"},
      {"extended header without its entry", TarBuilder().pax({"path=x"}).tar(false), 0, "unexpected EOF"},
      {"malformed pax record", TarBuilder().raw(TarBuilder().pax({"path=x"}).tar(false)).file("f", "").tar().replace(512, 2, "99"), 0, "tar: invalid header"},
  };
  // In these cases, a single zero block followed by end of input is a clean end, but followed by
  // another header it is an invalid header. A cut at 1500 bytes stops 988 bytes into 2000 bytes of
  // data, so no entry completes. A cut at 700 bytes stops in the padding after one byte of data,
  // so the entry counts and the error comes after it. The replace at 512 overwrites the first two
  // characters of the pax data, the length of its record, so the record no longer fits.
  for (const auto& c : cases) {
    // A chunk of 200 bytes is smaller than a block, so every end is reached after a partial read.
    auto [seen, err] = readAll(c.archive, 200);
    EXPECT_EQ(err, c.error) << c.what;
    EXPECT_EQ(seen.size(), c.entries) << c.what;
  }
}

// 3 << 20 = 3145728 bytes of data, a multiple of 512, so the entry has no padding after it. next()
// must skip the unread rest before it can find the second header.
TEST(TarReaderTest, UnreadDataIsSkipped) {
  const std::string archive = TarBuilder().file("big", std::string(3 << 20, 'b')).file("small", "s").tar();
  MemoryStream in(archive, 100000);
  TarReader tar(in);
  auto first = tar.next();
  ASSERT_TRUE(first && first->has_value());
  // Only the first piece of the large data is taken before moving on.
  ASSERT_TRUE(tar.data().ok());  // a little of it only
  auto second = tar.next();
  ASSERT_TRUE(second && second->has_value()) << (second ? "" : second.error());
  EXPECT_EQ((*second)->name, "small");
  EXPECT_EQ(*tar.data(), "s");
  auto end = tar.next();
  ASSERT_TRUE(end.ok());
  EXPECT_FALSE(end->has_value());
}

// A header whose field at off holds raw bytes (GNU base-256 numbers, junk),
// checksum redone.
std::string WithField(std::string h, size_t off, const std::string& field) {
  // Offset 148 is the 8-byte checksum field. It is filled with spaces before summing, as the tar
  // format counts it. It is then written as six octal digits and a NUL, which leaves the eighth
  // byte a space.
  h.replace(off, field.size(), field);
  std::memset(&h[148], ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(&h[148], 8, "%06o", sum);
  return h;
}

// The largest octal size, 77777777777, is 8^11-1 = 8589934591, above the 8000000000 checked below.
// The reader must report such an entry without reading its data. It fails only when skipping that
// data runs into the end of the input.
TEST(TarReaderTest, HugeEntriesLeftUnread) {
  const std::string file = TarHeader("f", '0', 0644, 0);
  const struct {
    const char* what;
    std::string sizeField;
  } cases[] = {
      {"largest base-256 size", std::string("\x80\0\0\0\x7f", 5) + std::string(7, '\xff')},
      {"base-256 size one block short of it", std::string("\x80\0\0\0\x7f", 5) + std::string(5, '\xff') + "\xfe\x01"},
      {"largest octal size", "77777777777 "},
  };
  for (const auto& c : cases) {
    // The 2048 bytes after the huge header are far fewer than its declared size, and 700-byte
    // reads cut across the headers.
    MemoryStream in(file + WithField(TarHeader("huge", '0', 0644, 0), 124, c.sizeField) + std::string(2048, 'x'), 700);
    TarReader tar(in);
    ASSERT_TRUE(tar.next().ok()) << c.what;
    auto huge = tar.next();
    ASSERT_TRUE(huge && huge->has_value()) << c.what;
    EXPECT_GT((*huge)->size, 8000000000) << c.what;
    auto after = tar.next();  // its data is skipped, and the input ends first
    ASSERT_FALSE(after.ok()) << c.what;
    EXPECT_EQ(after.error(), "unexpected EOF") << c.what;
  }
}

// The last entry of an archive, which must read without error.
TarEntry lastEntry(const std::string& archive) {
  MemoryStream in(archive, 300);
  TarReader tar(in);
  // last holds the previous entry, so it is the final one when the walk ends.
  TarEntry last;
  for (;;) {
    auto next = tar.next();
    EXPECT_TRUE(next.ok()) << next.error();
    if (!next || !next->has_value()) return last;
    last = **next;
  }
}

// mtime=-1.25 is expected as -2 seconds plus 750000000 ns: the seconds round down and the
// nanoseconds stay non-negative. 12.5000000009 keeps nine fractional digits. "soon" is not a time,
// so the header's own time of 5 is used instead. A header time field of junk gives no time at all,
// and neither does a negative base-256 time.
TEST(TarReaderTest, LinkTargetsAndTimes) {
  const std::string longTarget = "../" + std::string(180, 't');
  const std::string longName = "gnu/" + std::string(120, 'n');
  const struct {
    const char* what;
    std::string archive;
    std::string name, linkname;
    // The expected time as seconds and nanoseconds, or nullopt where the entry is expected to have
    // none.
    std::optional<std::pair<long long, long>> mtime;
  } cases[] = {
      {"symbolic link", TarBuilder().symlink("l", "target", 1234567890).tar(), "l", "target", {{1234567890, 0}}},
      {"hard link", TarBuilder().hardLink("h", "dir/file").tar(), "h", "dir/file", {{1700000000, 0}}},
      {"pax link path and time",
       TarBuilder().pax({"linkpath=" + longTarget, "mtime=1700000000.123456789"}).symlink("l", "cut").tar(), "l",
       longTarget, {{1700000000, 123456789}}},
      {"pax time before 1970", TarBuilder().pax({"mtime=-1.25"}).file("f", "").tar(), "f", "", {{-2, 750000000}}},
      {"pax time past nanoseconds", TarBuilder().pax({"mtime=12.5000000009"}).file("f", "").tar(), "f", "",
       {{12, 500000000}}},
      {"pax time without fraction", TarBuilder().pax({"mtime=99"}).file("f", "", 0644, 5).tar(), "f", "", {{99, 0}}},
      {"pax time that is no time", TarBuilder().pax({"mtime=soon"}).file("f", "", 0644, 5).tar(), "f", "", {{5, 0}}},
      {"GNU long name and long link", TarBuilder().gnuLongName(longName).gnuLongLink(longTarget).symlink("s", "cut").tar(),
       longName, longTarget, {{1700000000, 0}}},
      {"long link for the next entry only",
       TarBuilder().gnuLongLink(longTarget).symlink("a", "cut").symlink("b", "short").tar(), "b", "short",
       {{1700000000, 0}}},
      {"pax values for the next entry only",
       TarBuilder().pax({"linkpath=x", "mtime=7"}).symlink("a", "y").symlink("b", "short").tar(), "b", "short",
       {{1700000000, 0}}},
      {"time field of junk", WithField(TarHeader("f", '0', 0644, 0), 136, "zzzzzzzzzzz") + std::string(1024, '\0'),
       "f", "", std::nullopt},
      {"base-256 time", WithField(TarHeader("f", '0', 0644, 0), 136, std::string("\x80\0\0\0\0\0\0\0\0\0\x01\x02", 12)) +
       std::string(1024, '\0'), "f", "", {{258, 0}}},
      {"negative base-256 time", WithField(TarHeader("f", '0', 0644, 0), 136, std::string(12, '\xff')) +
       std::string(1024, '\0'), "f", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // lastEntry is used so that any pax or GNU headers in front are consumed and only the entry
    // they describe is checked.
    const TarEntry e = lastEntry(c.archive);
    EXPECT_EQ(e.name, c.name) << c.what;
    EXPECT_EQ(e.linkname, c.linkname) << c.what;
    ASSERT_EQ(e.mtime.has_value(), c.mtime.has_value()) << c.what;
    if (c.mtime) {
      EXPECT_EQ(e.mtime->tv_sec, c.mtime->first) << c.what;
      EXPECT_EQ(e.mtime->tv_nsec, c.mtime->second) << c.what;
    }
  }
}

TEST(TarReaderTest, LinksAndTimesOfTheSystemTar) {
  testing::TempDir tmp;
  testing::WriteFile(tmp / "src/d/f", "x");
  const std::string longTarget = std::string(150, 't');
  testing::RunOptions opts;
  opts.cwd = tmp / "src";
  // Sets the file's time to half a second past 1600000000, so that only a format storing fractions
  // can keep the .5.
  ASSERT_EQ(testing::RunProgram("touch", {"-h", "-d", "@1600000000.5", "d/f"}, opts).status, 0);
  ASSERT_EQ(testing::RunProgram("ln", {"d/f", "d/h"}, opts).status, 0);
  for (const char* format : {"ustar", "pax", "gnu"}) {
    // A one-character target fits the ustar link field. The 150-character target is longer than
    // that field's 100 bytes and needs a pax record or a GNU long link.
    const bool fits = std::string(format) == "ustar";
    const std::string target = fits ? "f" : longTarget;
    // The symbolic link persists from the previous format, so it is removed before it is made
    // again with this format's target.
    ASSERT_EQ(testing::RunProgram("rm", {"-f", "d/l"}, opts).status, 0);
    ASSERT_EQ(testing::RunProgram("ln", {"-s", target, "d/l"}, opts).status, 0);
    const std::string out = tmp / (std::string(format) + ".tar");
    auto r = testing::RunProgram("tar", {"--format=" + std::string(format), "-cf", out, "d"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    MemoryStream in(testing::ReadFile(out), 999);
    TarReader tar(in);
    int links = 0, hard = 0, files = 0;
    for (;;) {
      auto next = tar.next();
      ASSERT_TRUE(next.ok()) << format << ": " << next.error();
      if (!next->has_value()) break;
      const TarEntry& e = **next;
      if (e.type == '2') {
        ++links;
        EXPECT_EQ(e.name, "d/l") << format;
        EXPECT_EQ(e.linkname, target) << format;
      } else if (e.type == '1') {
        ++hard;  // whichever of the two comes second names the first
        EXPECT_TRUE(e.name == "d/h" ? e.linkname == "d/f" : e.name == "d/f" && e.linkname == "d/h") << format;
      } else if (e.type == '0') {
        ++files;
        ASSERT_TRUE(e.mtime) << format;
        EXPECT_EQ(e.mtime->tv_sec, 1600000000) << format;
        // Only pax records the fraction.
        EXPECT_EQ(e.mtime->tv_nsec, std::string(format) == "pax" ? 500000000 : 0) << format;
      }
    }
    EXPECT_EQ(links, 1) << format;
    EXPECT_EQ(hard, 1) << format;
    EXPECT_EQ(files, 1) << format;
  }
}

}  // namespace
}  // namespace tessaloom::archive
