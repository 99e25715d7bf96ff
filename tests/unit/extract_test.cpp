// Tarball extraction: hostile names, modes and links over archives in
// memory, modification times, and the whole download -> digest ->
// decompressor -> tar road against a real server, in every compression
// format.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <utility>

#include "support/checks.h"
#include "archive/unpack.h"
#include "source/extract.h"
#include "source/verifying_reader.h"
#include "support/archive_builder.h"
#include "support/compression_formats.h"
#include "support/http_server.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "util/errors.h"
#include "util/fs.h"

namespace tessaloom::source {
namespace {

using archive::extractArchive;
using testing::Gzip;
using testing::MemoryStream;
using testing::ModeOf;
using testing::Names;
using testing::TarBuilder;
using NameList = std::vector<std::string>;

// Fixes the umask at 022 for each test, so the expected permission bits do not depend on the
// environment, and restores the previous mask afterwards.
class ExtractTest : public ::testing::Test {
 protected:
  // umask returns the previous mask, which is kept for TearDown.
  void SetUp() override { oldMask_ = ::umask(022); }
  void TearDown() override { ::umask(oldMask_); }
  // The destination sits two levels down, so names with "../" can be checked against its sibling
  // directories.
  std::string dest() const { return tmp_ / ".tessaloom/build"; }
  std::string extract(const std::string& tar) {
    // The tar is gzipped and fed in 777-byte pieces, so reads straddle the 512-byte tar blocks.
    MemoryStream in(Gzip(tar), 777);
    // FatalOf gives "" when extraction succeeds, or else the fatal error's message.
    return testing::FatalOf([&] { extractArchive(in, dest()); });
  }
  testing::TempDir tmp_;
  mode_t oldMask_ = 0;
};

TEST_F(ExtractTest, EntriesLandInsideWithTheirPermissionBits) {
  struct Case {
    const char* what;
    std::string name;
    char type;
    int mode;
    std::string file;  // expected path below the destination
    // For example, 04755 loses setuid and becomes 0755, and a 0666 character device becomes 0644
    // under the umask.
    int wantMode;      // permission bits after the umask 022
  } cases[] = {
      {"plain file", "src/main.c", '0', 0644, "src/main.c", 0644},
      {"setuid dropped", "bin/tool", '0', 04755, "bin/tool", 0755},
      {"setgid and sticky dropped", "bin/other", '0', 03775, "bin/other", 0755},
      {"back into the destination", "../build/x", '0', 0600, "x", 0600},
      {"absolute name", "/etc/motd", '0', 0644, "etc/motd", 0644},
      {"character device", "dev/null", '3', 0666, "dev/null", 0644},
      {"block device", "dev/sda", '4', 0660, "dev/sda", 0640},
      {"fifo", "run/pipe", '6', 0600, "run/pipe", 0600},
      {"unknown type", "misc/thing", 'Z', 0700, "misc/thing", 0700},
      {"directory with mode 0700", "private", '5', 0700, "private", 0755},
      {"directory named dot", ".", '5', 0700, "", 0755},
      {"directory named dot slash", "./", '5', 0700, "", 0755},
  };
  for (const Case& c : cases) {
    testing::TempDir t;
    // The link name "target" matters only to link types, and none of these cases is one.
    MemoryStream in(Gzip(TarBuilder().entry(c.name, c.type, c.mode, "", "target").tar()));
    const std::string d = t / ".tessaloom/build";
    // "../build/x" resolves back into the destination, so it is accepted and lands at x.
    ASSERT_EQ(testing::FatalOf([&] { extractArchive(in, d); }), "") << c.what;
    // An empty file means the destination itself, as for the "." and "./" entries.
    const std::string path = c.file.empty() ? d : d + "/" + c.file;
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << c.what;
    // Only type '5' makes a directory; devices, FIFOs and unknown types all become empty regular
    // files.
    EXPECT_EQ(S_ISDIR(st.st_mode), c.type == '5') << c.what;
    if (c.type != '5') {
      EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what << ": devices and FIFOs become files";
    }
    // Directories come out 0755 even when the archive says 0700.
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.wantMode)) << c.what;
    if (c.type != '5') {
      EXPECT_EQ(st.st_size, 0) << c.what;
    }
  }
}

TEST_F(ExtractTest, TraversalIsRefused) {
  // "../buildx/y" starts with the destination's own name but leaves it, so the check must compare
  // whole path components.
  const char* names[] = {"../evil", "a/../../evil", "..", "../buildx/y", "../../../../etc/passwd"};
  for (const char* name : names) {
    // Each name is tried as a regular file, a directory and a symbolic link.
    for (char type : {'0', '5', '2'}) {
      testing::TempDir t;
      const std::string d = t / ".tessaloom/build";
      // A valid entry comes first, so the test also sees that entries written before the refused
      // one stay.
      MemoryStream in(Gzip(TarBuilder().file("first", "ok").entry(name, type, 0644, "").tar()));
      EXPECT_EQ(testing::FatalOf([&] { extractArchive(in, d); }), "tar path traversal detected") << name;
      EXPECT_EQ(testing::ReadFile(d + "/first"), "ok") << "entries before stay";
      // Nothing appears where any of the hostile names point.
      EXPECT_FALSE(util::FileExists(t / ".tessaloom/evil"));
      EXPECT_FALSE(util::FileExists(t / ".tessaloom/buildx"));
      EXPECT_FALSE(util::FileExists(t / "evil"));
    }
  }
}

TEST_F(ExtractTest, ContentsOrderAndOverwrites) {
  const std::string big(5 << 20, 'q');
  // The file comes before its directory's entry, the same name appears twice, a pax record gives a
  // name longer than a ustar header's name field, and the archive has no end-of-archive blocks.
  const std::string tar = TarBuilder()
                              .file("deep/er/file.txt", "before its directory", 0600)
                              .dir("deep")
                              .file("same", "first version, longer", 0700)
                              .file("same", "second", 0644)
                              .file("big.bin", big)
                              .pax({"path=pax/" + std::string(200, 'p')})
                              .file("x", "pax named")
                              .tar(false);  // no end marker
  ASSERT_EQ(extract(tar), "");
  EXPECT_EQ(testing::ReadFile(dest() + "/deep/er/file.txt"), "before its directory");
  // Parent directories made for an entry get 0755.
  EXPECT_EQ(ModeOf(dest() + "/deep/er"), 0755);
  EXPECT_EQ(testing::ReadFile(dest() + "/same"), "second");
  // A second entry overwrites the content, but the file keeps the 0700 of its first write.
  EXPECT_EQ(ModeOf(dest() + "/same"), 0700) << "an existing file keeps its bits";
  // Compared with == so a failure does not print two 5 MiB strings.
  EXPECT_TRUE(testing::ReadFile(dest() + "/big.bin") == big);
  EXPECT_EQ(testing::ReadFile(dest() + "/pax/" + std::string(200, 'p')), "pax named");
}

TEST_F(ExtractTest, EmptyArchiveCreatesNothing) {
  ASSERT_EQ(extract(TarBuilder().tar()), "");
  // An archive with no entries leaves the destination uncreated.
  EXPECT_FALSE(util::FileExists(dest()));
}

TEST_F(ExtractTest, BrokenArchivesEndTheRun) {
  const std::string good = TarBuilder().file("a", std::string(100000, 'a')).tar();
  std::string gz = Gzip(good);
  std::string corrupt = gz;
  corrupt[gz.size() / 2] ^= 0xff;
  // Each input is the whole download; the expected text is the exact message extraction fails
  // with.
  const std::pair<std::string, std::string> cases[] = {
      {"", "EOF"},
      {gz.substr(0, 5), "unexpected EOF"},
      {good, "gzip: invalid header"},  // an uncompressed tar
      {"<html>404</html>", "gzip: invalid header"},
      {gz.substr(0, gz.size() - 20), "unexpected EOF"},
      {Gzip(good.substr(0, 50000)), "unexpected EOF"},  // the tar itself is cut
      {Gzip(TarBuilder().file("a", "1").zeroBlock().file("b", "2").tar()), "tar: invalid header"},
  };
  for (const auto& [input, want] : cases) {
    testing::TempDir t;
    MemoryStream in(input, 1000);
    std::string got = testing::FatalOf([&] { extractArchive(in, t / "out"); });
    EXPECT_EQ(got, want);
  }
  // A byte flipped amid the deflate data either breaks the coding or passes it and fails the CRC,
  // depending on where it lands.
  testing::TempDir t;
  MemoryStream in(corrupt, 1000);
  std::string got = testing::FatalOf([&] { extractArchive(in, t / "out"); });
  EXPECT_TRUE(got == "flate: corrupt input" || got == "gzip: invalid checksum") << got;
}

TEST_F(ExtractTest, UnwritableTargetEndsTheRun) {
  // A file where a directory is needed: its creation fails quietly, the open
  // of the file inside it does not.
  std::string got = extract(TarBuilder().file("a", "x").file("a/b", "y").tar());
  // The error names the full path and the system's reason.
  EXPECT_EQ(got, "open " + dest() + "/a/b: not a directory");
}

// What lstat says of a path; st_nlink 0 when there is nothing.
struct stat LstatOf(const std::string& path) {
  // Zeroed first, so a failed lstat leaves st_nlink 0, which no existing file has.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) st.st_nlink = 0;
  return st;
}

// A symbolic link's target; "" when path is no link.
std::string LinkOf(const std::string& path) {
  char buf[4096];
  // readlink does not add a terminator, so only n bytes are used; it fails for missing paths and
  // non-links alike.
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

// Links of every kind, each case unpacked into .tessaloom/build beside a
// sentinel directory .tessaloom/sentinel that nothing may reach. Some cases
// plant links or files in the destination first, as a hostile tree could.
TEST_F(ExtractTest, LinksStayInsideAndNothingIsWrittenThroughOne) {
  using Check = std::function<void(const std::string& d)>;
  using Plant = std::function<void(const std::string& d)>;
  // Plants a symbolic link; ASSERT is allowed inside because the lambda returns void.
  auto symlinkAt = [](const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
  };
  struct Case {
    const char* what;
    TarBuilder archive;
    // "{d}" is replaced by the destination before comparing.
    std::string error;  // "" for success; "{d}" stands for the destination
    Check check;
    // Runs before extraction to put links or files in the destination; none by default.
    Plant plant = nullptr;
  } cases[] = {
      {"relative link beside its target",
       TarBuilder().file("proj/run.sh", "#!/bin/sh\n", 0755).symlink("proj/demo", "run.sh"), "",
       [](const std::string& d) {
         EXPECT_EQ(LinkOf(d + "/proj/demo"), "run.sh");
         // Reading through the link reaches its target's content.
         EXPECT_EQ(testing::ReadFile(d + "/proj/demo"), "#!/bin/sh\n");
       }},
      {"link in a subdirectory to a file above it",
       TarBuilder().file("proj/COPYING", "licence").symlink("proj/doc/COPYING", "../COPYING"), "",
       [](const std::string& d) {
         EXPECT_EQ(LinkOf(d + "/proj/doc/COPYING"), "../COPYING");
         EXPECT_EQ(testing::ReadFile(d + "/proj/doc/COPYING"), "licence");
       }},
      {"link to a directory", TarBuilder().dir("proj/m4").file("proj/m4/a.m4", "m4").symlink("proj/macros", "./m4/"), "",
       [](const std::string& d) {
         EXPECT_EQ(LinkOf(d + "/proj/macros"), "./m4/");
         // The directory link is followed when reading a file below it.
         EXPECT_EQ(testing::ReadFile(d + "/proj/macros/a.m4"), "m4");
       }},
      {"links climbing to the root and no further",
       TarBuilder().symlink("proj/sub/top", "../../proj").symlink("here", "."), "",
       [](const std::string& d) {
         // From proj/sub, "../../proj" climbs exactly to the destination's root, which is allowed.
         EXPECT_EQ(LinkOf(d + "/proj/sub/top"), "../../proj");
         EXPECT_EQ(LinkOf(d + "/here"), ".");
       }},
      {"a link to a missing file is made all the same", TarBuilder().symlink("proj/later", "not-yet"), "",
       [](const std::string& d) { EXPECT_EQ(LinkOf(d + "/proj/later"), "not-yet"); }},
      {"outside through ..", TarBuilder().file("proj/ok", "x").symlink("proj/evil", "../../etc/passwd"),
       "tar: link proj/evil -> ../../etc/passwd leads outside the archive",
       [](const std::string& d) {
         EXPECT_EQ(testing::ReadFile(d + "/proj/ok"), "x") << "entries before stay";
         // A refused link is not created at all.
         EXPECT_EQ(LstatOf(d + "/proj/evil").st_nlink, 0u);
       }},
      {"outside to the sentinel", TarBuilder().symlink("s", "../sentinel/file"),
       "tar: link s -> ../sentinel/file leads outside the archive",
       [](const std::string& d) { EXPECT_EQ(LstatOf(d + "/s").st_nlink, 0u); }},
      // Read as text, proj/here/../../sentinel would stay inside; on disk
      // here/.. is the root.
      {"'..' after a link to its own directory",
       TarBuilder().symlink("proj/here", ".").symlink("proj/esc", "here/../../sentinel"),
       "tar: link proj/esc -> here/../../sentinel leads outside the archive",
       [](const std::string& d) { EXPECT_EQ(LstatOf(d + "/proj/esc").st_nlink, 0u); }},
      {"absolute", TarBuilder().symlink("proj/abs", "/etc/passwd"),
       "tar: link proj/abs -> /etc/passwd leads outside the archive",
       [](const std::string& d) { EXPECT_EQ(LstatOf(d + "/proj/abs").st_nlink, 0u); }},
      {"a file through a link", TarBuilder().dir("proj/sub").symlink("proj/a", "sub").file("proj/a/x", "data"),
       "tar: proj/a/x goes through the symbolic link proj/a",
       [](const std::string& d) {
         EXPECT_EQ(LinkOf(d + "/proj/a"), "sub");
         // The link stays, but nothing was written into sub through it.
         EXPECT_EQ(testing::Names(d + "/proj/sub"), NameList{});
       }},
      {"a directory through a link to a directory",
       TarBuilder().dir("proj/sub").symlink("./proj/a", "sub").dir("proj/a/b/c"),
       "tar: proj/a/b/c goes through the symbolic link ./proj/a",
       [](const std::string& d) { EXPECT_EQ(testing::Names(d + "/proj/sub"), NameList{}); }},
      {"hard link to an earlier file", TarBuilder().file("proj/f", "data", 0600).hardLink("proj/h", "./proj/f"), "",
       [](const std::string& d) {
         const struct stat f = LstatOf(d + "/proj/f"), h = LstatOf(d + "/proj/h");
         // A hard link shares the earlier file's inode, and that inode has two links.
         EXPECT_EQ(f.st_ino, h.st_ino);
         EXPECT_EQ(h.st_nlink, 2u);
         EXPECT_EQ(testing::ReadFile(d + "/proj/h"), "data");
       }},
      {"hard link to a missing entry", TarBuilder().hardLink("proj/h", "proj/nothing"),
       "tar: hard link proj/h -> proj/nothing names no earlier file of the archive",
       [](const std::string& d) { EXPECT_EQ(LstatOf(d + "/proj/h").st_nlink, 0u); }},
      {"hard link to a later entry", TarBuilder().hardLink("h", "f").file("f", "data"),
       "tar: hard link h -> f names no earlier file of the archive",
       [](const std::string& d) { EXPECT_EQ(testing::Names(d), NameList{}); }},
      {"hard link outside", TarBuilder().hardLink("h", "../sentinel/file"),
       "tar: hard link h -> ../sentinel/file names no earlier file of the archive",
       [](const std::string& d) { EXPECT_EQ(LstatOf(d + "/h").st_nlink, 0u); }},
      {"hard link to a symbolic link", TarBuilder().file("f", "").symlink("l", "f").hardLink("h", "l"),
       "tar: hard link h -> l names no earlier file of the archive",
       [](const std::string& d) { EXPECT_EQ(LstatOf(d + "/h").st_nlink, 0u); }},
      {"hard link to a directory", TarBuilder().dir("d").hardLink("h", "d"),
       "tar: hard link h -> d names no earlier file of the archive",
       [](const std::string& d) { EXPECT_EQ(LstatOf(d + "/h").st_nlink, 0u); }},
      {"hard link to a file the archive did not write", TarBuilder().hardLink("h", "planted"),
       "tar: hard link h -> planted names no earlier file of the archive",
       [](const std::string& d) { EXPECT_EQ(LstatOf(d + "/h").st_nlink, 0u); },
       [](const std::string& d) { testing::WriteFile(d + "/planted", "not of the archive"); }},
      {"a planted link on the way", TarBuilder().file("proj/x", "data"), "{d}/proj holds a symbolic link",
       [](const std::string&) {},
       [&](const std::string& d) { symlinkAt("../sentinel", d + "/proj"); }},
      {"a planted link in the name's place", TarBuilder().file("f", "mine", 0600), "",
       [](const std::string& d) {
         EXPECT_TRUE(S_ISREG(LstatOf(d + "/f").st_mode));
         // The planted link in the file's place is replaced by a regular file, and the sentinel it
         // pointed to is left unchanged.
         EXPECT_EQ(testing::ReadFile(d + "/f"), "mine");
       },
       [&](const std::string& d) { symlinkAt("../sentinel/file", d + "/f"); }},
      {"a later file of a hard link's name", TarBuilder().file("f", "one").hardLink("h", "f").file("h", "two"), "",
       [](const std::string& d) {
         // The later file named h replaces the hard link instead of writing through it, so f keeps
         // "one" and one link.
         EXPECT_EQ(testing::ReadFile(d + "/f"), "one");
         EXPECT_EQ(testing::ReadFile(d + "/h"), "two");
         EXPECT_EQ(LstatOf(d + "/f").st_nlink, 1u);
       }},
      {"a link and a file taking each other's names",
       TarBuilder().file("x", "file").symlink("x", "y").symlink("z", "y").file("z", "now a file").file("z/../x/w", ""),
       "tar: z/../x/w goes through the symbolic link x",
       [](const std::string& d) {
         // x went from file to link and z from link to file, and the last name, z/../x/w, is
         // refused at x.
         EXPECT_EQ(LinkOf(d + "/x"), "y");
         EXPECT_EQ(testing::ReadFile(d + "/z"), "now a file");
       }},
  };
  for (Case& c : cases) {
    testing::TempDir t;
    const std::string d = t / ".tessaloom/build";
    const std::string sentinel = t / ".tessaloom/sentinel";
    // The sentinel holds one file; any write, link or new entry there fails the checks at the end.
    testing::WriteFile(sentinel + "/file", "sentinel");
    // The destination exists before planting, so the plant functions can write into it.
    ASSERT_EQ(util::MkdirAll(d, 0755), std::nullopt);
    if (c.plant) c.plant(d);
    MemoryStream in(Gzip(c.archive.tar()), 777);
    const std::string got = testing::FatalOf([&] { extractArchive(in, d); });
    std::string want = c.error;
    // The destination differs in each case, so it is substituted into the expected text.
    if (size_t at = want.find("{d}"); at != std::string::npos) want.replace(at, 3, d);
    EXPECT_EQ(got, want) << c.what;
    c.check(d);
    // After every case, whether it succeeded or failed, .tessaloom holds only build and the
    // untouched sentinel, and the sentinel's file has no second hard link.
    EXPECT_EQ(Names(t / ".tessaloom"), (NameList{"build", "sentinel"})) << c.what;
    EXPECT_EQ(Names(sentinel), NameList{"file"}) << c.what << ": nothing written outside";
    EXPECT_EQ(testing::ReadFile(sentinel + "/file"), "sentinel") << c.what;
    EXPECT_EQ(LstatOf(sentinel + "/file").st_nlink, 1u) << c.what;
  }
}

// The archive's modification times, of files written in several pieces,
// links, and directories that received entries after their own.
TEST_F(ExtractTest, EntriesKeepTheirModificationTimes) {
  const std::string big(3 << 20, 'b');
  const std::string tar = TarBuilder()
                              .dir("./", 0755, 900000000)
                              .dir("proj/", 0755, 1000000000)
                              .file("proj/a", "a", 0644, 1100000000)
                              .dir("proj/sub/", 0755, 1200000000)
                              .pax({"mtime=1300000000.25"})
                              .file("proj/sub/b", "b")
                              .symlink("proj/l", "a", 1400000000)
                              .file("proj/big", big, 0644, 1500000000)
                              .file("proj/late/c", "c", 0644, 1600000000)  // makes proj/late
                              .dir("proj/late", 0755, 1700000000)
                              .file("proj/late/d", "d", 0644, 1800000000)
                              .tar();
  ASSERT_EQ(extract(tar), "");
  const std::pair<std::string, struct timespec> want[] = {
      {"", {900000000, 0}},
      {"/proj", {1000000000, 0}},
      {"/proj/a", {1100000000, 0}},
      {"/proj/sub", {1200000000, 0}},
      {"/proj/sub/b", {1300000000, 250000000}},
      {"/proj/l", {1400000000, 0}},
      {"/proj/big", {1500000000, 0}},
      {"/proj/late", {1700000000, 0}},
      {"/proj/late/c", {1600000000, 0}},
      {"/proj/late/d", {1800000000, 0}},
  };
  for (const auto& [rel, time] : want) {
    const struct stat st = LstatOf(dest() + rel);
    // The path must exist; a zero link count means lstat failed.
    ASSERT_NE(st.st_nlink, 0u) << rel;
    EXPECT_EQ(st.st_mtim.tv_sec, time.tv_sec) << rel;
    EXPECT_EQ(st.st_mtim.tv_nsec, time.tv_nsec) << rel;
  }
  EXPECT_TRUE(S_ISLNK(LstatOf(dest() + "/proj/l").st_mode));
  EXPECT_TRUE(testing::ReadFile(dest() + "/proj/big") == big);
}

// A tree made with the system's tools and archived by the system's tar
// comes back with its links and times.
TEST_F(ExtractTest, TreesOfTheSystemTarComeBackWhole) {
  testing::TempDir src;
  testing::RunOptions opts;
  opts.cwd = src.path();
  // Runs a system tool in the source tree and stops the test on a non-zero exit, showing its
  // stderr.
  auto run = [&](const std::vector<std::string>& argv) {
    const auto r = testing::RunProgram(argv[0], {argv.begin() + 1, argv.end()}, opts);
    ASSERT_EQ(r.status, 0) << argv[0] << ": " << r.err;
  };
  testing::WriteFile(src / "proj/configure.ac", "AC_INIT\n");
  testing::WriteFile(src / "proj/configure", "#!/bin/sh\n", 0755);
  testing::WriteFile(src / "proj/doc/LICENSE", "licence\n");
  // A relative symbolic link, a link to a directory and a hard link, all made by the system's own
  // tools.
  run({"ln", "-s", "doc/LICENSE", "proj/COPYING"});
  run({"mkdir", "proj/aux"});
  run({"ln", "-s", "../doc", "proj/aux/m4"});
  run({"ln", "proj/configure", "proj/configure.hard"});
  run({"touch", "-d", "@1000000000", "proj/configure.ac"});
  run({"touch", "-d", "@1000000020.5", "proj/configure"});
  // -h sets the link's own time, not its target's.
  run({"touch", "-h", "-d", "@1000000030", "proj/COPYING"});
  run({"touch", "-d", "@1000000040", "proj/doc", "proj/doc/LICENSE"});
  // proj is set last, because the changes inside it above would move its time.
  run({"touch", "-d", "@1000000050", "proj"});
  const char* paths[] = {"proj", "proj/configure.ac", "proj/configure", "proj/configure.hard",
                         "proj/doc", "proj/doc/LICENSE", "proj/COPYING", "proj/aux", "proj/aux/m4"};
  for (const char* format : {"gnu", "pax"}) {
    run({"tar", "--format=" + std::string(format), "-czf", "src.tar.gz", "proj"});
    testing::TempDir t;
    const std::string d = t / "out";
    MemoryStream in(testing::ReadFile(src / "src.tar.gz"), 4096);
    ASSERT_EQ(testing::FatalOf([&] { extractArchive(in, d); }), "") << format;
    for (const char* p : paths) {
      const struct stat want = LstatOf(src / p), got = LstatOf(d + "/" + p);
      // st_mode covers the file type as well as the permission bits.
      EXPECT_EQ(got.st_mode, want.st_mode) << format << " " << p;
      EXPECT_EQ(got.st_mtim.tv_sec, want.st_mtim.tv_sec) << format << " " << p;
      EXPECT_EQ(LinkOf(d + "/" + p), LinkOf(src / p)) << format << " " << p;
    }
    // Only pax keeps the fraction of a second.
    EXPECT_EQ(LstatOf(d + "/proj/configure").st_mtim.tv_nsec, std::string(format) == "pax" ? 500000000 : 0);
    // The hard link comes back as the same inode.
    EXPECT_EQ(LstatOf(d + "/proj/configure").st_ino, LstatOf(d + "/proj/configure.hard").st_ino) << format;
    // The file can be read through the directory link aux/m4 -> ../doc.
    EXPECT_EQ(testing::ReadFile(d + "/proj/aux/m4/LICENSE"), "licence\n") << format;
  }
}

TEST_F(ExtractTest, DownloadsThroughTheServer) {
  testing::HttpServer srv;
  const std::string tar = TarBuilder().dir("app").file("app/run.sh", "#!/bin/sh\necho hi\n", 0755).tar();
  const std::string gz = Gzip(tar);
  const std::string sum = testing::Sha256Hex(gz);
  std::string upperSum = sum;
  // The same digest in capital letters.
  for (char& c : upperSum) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string modified = Gzip(TarBuilder().dir("app").file("app/run.sh", "#!/bin/sh\nrm -rf ~\n", 0755).tar());
  srv.Serve("/app.tar.gz", gz);
  srv.Serve("/modified.tar.gz", modified);
  // 3 MiB of junk after the gzip data.
  srv.Serve("/trailing.tar.gz", gz + std::string(3 << 20, 'j'));  // data after the archive
  // Two gzip members split at 1024 bytes, which is two tar blocks.
  srv.Serve("/two-members.tar.gz", Gzip(tar.substr(0, 1024)) + Gzip(tar.substr(1024)));
  srv.Serve("/empty", "");
  // An HTML error page with status 404.
  srv.Serve("/missing", "<html>not here</html>", 404, "text/html");
  srv.Serve("/error", gz, 500);
  srv.Redirect("/moved", "/app.tar.gz");
  // Serves only the first half of gz, so the client reports an error of its own.
  srv.CutOff("/cut", gz.substr(0, gz.size() / 2), gz.size());
  const std::string base = srv.URL("");

  struct Case {
    std::string path;
    std::string sha;
    std::string error;  // "" for success; "{d}" stands for the destination
  } cases[] = {
      {"/app.tar.gz", sum, ""},
      {"/app.tar.gz", "", ""},
      {"/moved", sum, ""},
      {"/app.tar.gz", upperSum, ""},  // digests compare whatever the case of their letters
      {"/two-members.tar.gz", "", ""},
      {"/trailing.tar.gz", "", "gzip: invalid header"},  // no member
      {"/trailing.tar.gz", sum, "checksum mismatch"},
      {"/modified.tar.gz", sum, "checksum mismatch"},
      {"/app.tar.gz", std::string(sum.size(), 'A'), "checksum mismatch"},
      {"/empty", sum, "checksum mismatch"},
      {"/empty", "", "EOF"},
      {"/missing", "", "failed to fetch " + base + "/missing"},
      {"/error", sum, "failed to fetch " + base + "/error"},
      {"/cut", sum, "Get \"" + base + "/cut\": "},  // the client's error, prefix only
  };
  for (const Case& c : cases) {
    testing::TempDir t;
    const std::string d = t / ".tessaloom/build";
    std::string got = testing::FatalOf([&] { fetchAndExtract(srv.URL(c.path), c.sha, d); });
    // The client's own text follows a fixed prefix, so only the prefix is compared.
    if (c.path == "/cut") {
      EXPECT_EQ(got.rfind(c.error, 0), 0u) << got;
      continue;
    }
    EXPECT_EQ(got, c.error) << c.path << " sha " << c.sha;
    if (c.error.empty()) {
      EXPECT_EQ(testing::ReadFile(d + "/app/run.sh"), "#!/bin/sh\necho hi\n") << c.path;
      EXPECT_EQ(ModeOf(d + "/app/run.sh"), 0755);
    }
    // A failed fetch writes nothing: the destination is not even created.
    if (c.error.rfind("failed to fetch", 0) == 0) {
      EXPECT_FALSE(util::FileExists(d)) << "nothing written";
    }
  }
}

// What a download must pass before its tree takes the work directory's
// place: every gzip trailer, the end of the decompressed stream and the
// digest. A failure leaves the earlier tree as it was and no staging
// directory, and the download is read once: there is no second pass.
TEST_F(ExtractTest, UnverifiedArchivesLeaveTheEarlierTreeAlone) {
  const std::string tar = TarBuilder().dir("app").file("app/run.sh", "#!/bin/sh\necho hi\n", 0755).tar();
  const std::string gz = Gzip(tar);
  // Stored, not compressed: one flipped bit turns "echo" into "Echo" and
  // leaves a valid deflate stream, which only the member's CRC-32 catches.
  std::string flipped = Gzip(tar, 0);
  flipped[flipped.find("echo hi")] ^= 0x20;
  std::string badCRC = gz;
  // The gzip trailer is the CRC-32 and then the length, four little-endian bytes each; size - 8 is
  // the first CRC byte.
  badCRC[gz.size() - 8] ^= 0x01;
  std::string badLength = gz;
  // size - 1 is the last byte of the length field.
  badLength[gz.size() - 1] ^= 0x01;
  // An entry that is fine, followed by one leaving the tree.
  const std::string leaving = Gzip(TarBuilder().file("ok", "x").file("../escape", "x").tar());
  const std::string other = testing::Sha256Hex("another archive");
  struct Case {
    const char* what;
    std::string body;
    std::string sha;
    std::string error;
  } cases[] = {
      {"one flipped bit, no digest", flipped, "", "gzip: invalid checksum"},
      {"one flipped bit, its own digest", flipped, testing::Sha256Hex(flipped), "gzip: invalid checksum"},
      {"trailer CRC-32 changed", badCRC, "", "gzip: invalid checksum"},
      {"trailer length changed", badLength, "", "gzip: invalid checksum"},
      {"bytes after the last member", gz + "junk", "", "gzip: invalid header"},
      {"a second member cut short", gz + Gzip("more").substr(0, 12), "", "unexpected EOF"},
      {"wrong digest", gz, other, "checksum mismatch"},
      {"wrong digest, one flipped bit", flipped, other, "checksum mismatch"},
      {"wrong digest, a name leaving the tree", leaving, other, "checksum mismatch"},
      {"its own digest, a name leaving the tree", leaving, testing::Sha256Hex(leaving), "tar path traversal detected"},
  };
  testing::HttpServer srv;
  // Each case has its own path, so Hits counts the requests of that case alone.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string path = "/case" + std::to_string(i) + ".tar.gz";
    srv.Serve(path, c.body);
    testing::TempDir t;
    const std::string d = t / ".tessaloom/build";
    // A tree from an earlier run, which every failing case must leave exactly as it was.
    testing::WriteFile(d + "/earlier", "the earlier tree");
    EXPECT_EQ(testing::FatalOf([&] { fetchAndExtract(srv.URL(path), c.sha, d); }), c.error) << c.what;
    // Not even the entries before the failure, such as "ok", reach the destination; extraction
    // goes somewhere else until every check passes.
    EXPECT_EQ(Names(d), NameList{"earlier"}) << c.what << ": nothing of the archive";
    EXPECT_EQ(testing::ReadFile(d + "/earlier"), "the earlier tree") << c.what;
    EXPECT_EQ(Names(t / ".tessaloom"), NameList{"build"}) << c.what << ": no staging directory left";
    // One request per case: the checks run on the single download, with no second fetch.
    EXPECT_EQ(srv.Hits(path), 1) << c.what;
  }
}

// The same tree in each compression format, told by its bytes alone (every
// address ends in .tar.gz), through the whole road: a complete download
// replaces the earlier tree; one cut short, with a failed check or with
// bytes after its last unit leaves it alone with the format's error.
TEST_F(ExtractTest, EveryCompressionFormatThroughTheServer) {
  const std::string data(300000, 'd');
  const std::string tar = TarBuilder()
                              .dir("app")
                              .file("app/run.sh", "#!/bin/sh\necho hi\n", 0755)
                              .file("app/data", data, 0600)
                              .tar();
  testing::HttpServer srv;
  int n = 0;
  for (const testing::CompressionFormat& f : testing::CompressionFormats()) {
    // Every URL ends in .tar.gz, so only the bytes say which decompressor is used.
    const std::string c = f.compress(tar);
    std::string checkChanged = c;
    checkChanged[f.checkByte(c)] ^= 0x80;
    struct Case {
      const char* what;
      std::string body;
      std::string sha;
      std::string error;
    } cases[] = {
        {"whole, its digest", c, testing::Sha256Hex(c), ""},
        {"whole, no digest", c, "", ""},
        {"two units", f.compress(tar.substr(0, 1536)) + f.compress(tar.substr(1536)), "", ""},
        {"cut short", c.substr(0, c.size() - 1), "", f.unexpectedEnd},
        {"check changed", checkChanged, "", f.corrupt},
        {"check changed, its own digest", checkChanged, testing::Sha256Hex(checkChanged), f.corrupt},
        {"trailing data", c + "junk", "", f.trailing},
        {"trailing data, the digest without it", c + "junk", testing::Sha256Hex(c), "checksum mismatch"},
    };
    for (const Case& c : cases) {
      // n counts across formats, so every case has its own path on the one server.
      const std::string path = "/case" + std::to_string(n++) + ".tar.gz";
      srv.Serve(path, c.body);
      testing::TempDir t;
      const std::string d = t / ".tessaloom/build";
      testing::WriteFile(d + "/earlier", "the earlier tree");
      EXPECT_EQ(testing::FatalOf([&] { fetchAndExtract(srv.URL(path), c.sha, d); }), c.error) << f.name << ": " << c.what;
      EXPECT_EQ(srv.Hits(path), 1);
      EXPECT_EQ(Names(t / ".tessaloom"), NameList{"build"}) << f.name << ": " << c.what << ": no staging directory left";
      if (c.error.empty()) {
        EXPECT_EQ(Names(d), NameList{"app"}) << f.name << ": " << c.what;
        EXPECT_EQ(testing::ReadFile(d + "/app/run.sh"), "#!/bin/sh\necho hi\n");
        EXPECT_EQ(ModeOf(d + "/app/run.sh"), 0755);
        EXPECT_TRUE(testing::ReadFile(d + "/app/data") == data) << f.name << ": " << c.what;
        EXPECT_EQ(ModeOf(d + "/app/data"), 0600);
      } else {
        EXPECT_EQ(Names(d), NameList{"earlier"}) << f.name << ": " << c.what << ": nothing of the archive";
      }
    }
    // The traversal guard stands whatever the format.
    const std::string leaving = f.compress(TarBuilder().file("ok", "x").file("../escape", "x").tar());
    MemoryStream in(leaving, 777);
    testing::TempDir t;
    // Extracted straight from memory: "../escape" would land at t/a/escape.
    EXPECT_EQ(testing::FatalOf([&] { extractArchive(in, t / "a/build"); }), "tar path traversal detected") << f.name;
    EXPECT_FALSE(util::FileExists(t / "a/escape")) << f.name;
  }
}

TEST_F(ExtractTest, VerifiedTreeReplacesTheEarlierOneWhole) {
  testing::HttpServer srv;
  const std::string gz = Gzip(TarBuilder().dir("app").file("app/run.sh", "#!/bin/sh\necho hi\n", 0755).tar());
  srv.Serve("/app.tar.gz", gz);
  // Once with the digest and once without.
  for (const std::string& sha : {testing::Sha256Hex(gz), std::string()}) {
    testing::TempDir t;
    const std::string d = t / ".tessaloom/build";
    testing::WriteFile(d + "/earlier", "the earlier tree");
    // What an interrupted run left in the staging directory goes too.
    testing::WriteFile(StagingDir(d) + "/stale/file", "left behind");
    ASSERT_EQ(testing::FatalOf([&] { fetchAndExtract(srv.URL("/app.tar.gz"), sha, d); }), "") << sha;
    EXPECT_EQ(Names(d), NameList{"app"}) << sha;
    EXPECT_EQ(testing::ReadFile(d + "/app/run.sh"), "#!/bin/sh\necho hi\n");
    // The replaced destination directory ends up 0755.
    EXPECT_EQ(ModeOf(d), 0755);
    EXPECT_EQ(Names(t / ".tessaloom"), NameList{"build"}) << sha;
  }
  // StagingDir normalises the path and appends ".partial": "a/./b/" gives "a/b.partial", so for
  // .tessaloom/build it is .tessaloom/build.partial.
  EXPECT_EQ(StagingDir("a/./b/"), "a/b.partial");
}

}  // namespace
}  // namespace tessaloom::source
