// Tarball extraction: hostile names and modes over archives in memory, and
// the whole download -> digest -> decompressor -> tar road against a real
// server, in every compression format.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>

#include "support/checks.h"
#include "archive/unpack.h"
#include "source/extract.h"
#include "source/verifying_reader.h"
#include "support/archive_builder.h"
#include "support/compression_formats.h"
#include "support/http_server.h"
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

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override { oldMask_ = ::umask(022); }
  void TearDown() override { ::umask(oldMask_); }
  std::string dest() const { return tmp_ / ".tessaloom/build"; }
  std::string extract(const std::string& tar) {
    MemoryStream in(Gzip(tar), 777);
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
    int wantMode;      // permission bits after the umask 022
  } cases[] = {
      {"plain file", "src/main.c", '0', 0644, "src/main.c", 0644},
      {"setuid dropped", "bin/tool", '0', 04755, "bin/tool", 0755},
      {"setgid and sticky dropped", "bin/other", '0', 03775, "bin/other", 0755},
      {"back into the destination", "../build/x", '0', 0600, "x", 0600},
      {"absolute name", "/etc/motd", '0', 0644, "etc/motd", 0644},
      {"symbolic link", "lib/link.so", '2', 0777, "lib/link.so", 0755},
      {"hard link", "lib/hard", '1', 0640, "lib/hard", 0640},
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
    MemoryStream in(Gzip(TarBuilder().entry(c.name, c.type, c.mode, "", "target").tar()));
    const std::string d = t / ".tessaloom/build";
    ASSERT_EQ(testing::FatalOf([&] { extractArchive(in, d); }), "") << c.what;
    const std::string path = c.file.empty() ? d : d + "/" + c.file;
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << c.what;
    EXPECT_EQ(S_ISDIR(st.st_mode), c.type == '5') << c.what;
    if (c.type != '5') {
      EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what << ": links and devices become files";
    }
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.wantMode)) << c.what;
    if (c.type != '5') {
      EXPECT_EQ(st.st_size, 0) << c.what;
    }
  }
}

TEST_F(ExtractTest, TraversalIsRefused) {
  const char* names[] = {"../evil", "a/../../evil", "..", "../buildx/y", "../../../../etc/passwd"};
  for (const char* name : names) {
    for (char type : {'0', '5', '2'}) {
      testing::TempDir t;
      const std::string d = t / ".tessaloom/build";
      MemoryStream in(Gzip(TarBuilder().file("first", "ok").entry(name, type, 0644, "").tar()));
      EXPECT_EQ(testing::FatalOf([&] { extractArchive(in, d); }), "tar path traversal detected") << name;
      EXPECT_EQ(testing::ReadFile(d + "/first"), "ok") << "entries before stay";
      EXPECT_FALSE(util::FileExists(t / ".tessaloom/evil"));
      EXPECT_FALSE(util::FileExists(t / ".tessaloom/buildx"));
      EXPECT_FALSE(util::FileExists(t / "evil"));
    }
  }
}

TEST_F(ExtractTest, ContentsOrderAndOverwrites) {
  const std::string big(5 << 20, 'q');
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
  EXPECT_EQ(ModeOf(dest() + "/deep/er"), 0755);
  EXPECT_EQ(testing::ReadFile(dest() + "/same"), "second");
  EXPECT_EQ(ModeOf(dest() + "/same"), 0700) << "an existing file keeps its bits";
  EXPECT_TRUE(testing::ReadFile(dest() + "/big.bin") == big);
  EXPECT_EQ(testing::ReadFile(dest() + "/pax/" + std::string(200, 'p')), "pax named");
}

TEST_F(ExtractTest, EmptyArchiveCreatesNothing) {
  ASSERT_EQ(extract(TarBuilder().tar()), "");
  EXPECT_FALSE(util::FileExists(dest()));
}

TEST_F(ExtractTest, BrokenArchivesEndTheRun) {
  const std::string good = TarBuilder().file("a", std::string(100000, 'a')).tar();
  std::string gz = Gzip(good);
  std::string corrupt = gz;
  corrupt[gz.size() / 2] ^= 0xff;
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
  testing::TempDir t;
  MemoryStream in(corrupt, 1000);
  std::string got = testing::FatalOf([&] { extractArchive(in, t / "out"); });
  EXPECT_TRUE(got == "flate: corrupt input" || got == "gzip: invalid checksum") << got;
}

TEST_F(ExtractTest, UnwritableTargetEndsTheRun) {
  // A file where a directory is needed: its creation fails quietly, the open
  // of the file inside it does not.
  std::string got = extract(TarBuilder().file("a", "x").file("a/b", "y").tar());
  EXPECT_EQ(got, "open " + dest() + "/a/b: not a directory");
}

TEST_F(ExtractTest, DownloadsThroughTheServer) {
  testing::HttpServer srv;
  const std::string tar = TarBuilder().dir("app").file("app/run.sh", "#!/bin/sh\necho hi\n", 0755).tar();
  const std::string gz = Gzip(tar);
  const std::string sum = testing::Sha256Hex(gz);
  std::string upperSum = sum;
  for (char& c : upperSum) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string modified = Gzip(TarBuilder().dir("app").file("app/run.sh", "#!/bin/sh\nrm -rf ~\n", 0755).tar());
  srv.Serve("/app.tar.gz", gz);
  srv.Serve("/modified.tar.gz", modified);
  srv.Serve("/trailing.tar.gz", gz + std::string(3 << 20, 'j'));  // data after the archive
  srv.Serve("/two-members.tar.gz", Gzip(tar.substr(0, 1024)) + Gzip(tar.substr(1024)));
  srv.Serve("/empty", "");
  srv.Serve("/missing", "<html>not here</html>", 404, "text/html");
  srv.Serve("/error", gz, 500);
  srv.Redirect("/moved", "/app.tar.gz");
  srv.CutOff("/cut", gz.substr(0, gz.size() / 2), gz.size());
  const std::string base = srv.URL("");

  struct Case {
    std::string path;
    std::string sha;
    std::string error;  // "" for success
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
    if (c.path == "/cut") {
      EXPECT_EQ(got.rfind(c.error, 0), 0u) << got;
      continue;
    }
    EXPECT_EQ(got, c.error) << c.path << " sha " << c.sha;
    if (c.error.empty()) {
      EXPECT_EQ(testing::ReadFile(d + "/app/run.sh"), "#!/bin/sh\necho hi\n") << c.path;
      EXPECT_EQ(ModeOf(d + "/app/run.sh"), 0755);
    }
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
  badCRC[gz.size() - 8] ^= 0x01;
  std::string badLength = gz;
  badLength[gz.size() - 1] ^= 0x01;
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
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string path = "/case" + std::to_string(i) + ".tar.gz";
    srv.Serve(path, c.body);
    testing::TempDir t;
    const std::string d = t / ".tessaloom/build";
    testing::WriteFile(d + "/earlier", "the earlier tree");
    EXPECT_EQ(testing::FatalOf([&] { fetchAndExtract(srv.URL(path), c.sha, d); }), c.error) << c.what;
    EXPECT_EQ(Names(d), NameList{"earlier"}) << c.what << ": nothing of the archive";
    EXPECT_EQ(testing::ReadFile(d + "/earlier"), "the earlier tree") << c.what;
    EXPECT_EQ(Names(t / ".tessaloom"), NameList{"build"}) << c.what << ": no staging directory left";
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
    EXPECT_EQ(testing::FatalOf([&] { extractArchive(in, t / "a/build"); }), "tar path traversal detected") << f.name;
    EXPECT_FALSE(util::FileExists(t / "a/escape")) << f.name;
  }
}

TEST_F(ExtractTest, VerifiedTreeReplacesTheEarlierOneWhole) {
  testing::HttpServer srv;
  const std::string gz = Gzip(TarBuilder().dir("app").file("app/run.sh", "#!/bin/sh\necho hi\n", 0755).tar());
  srv.Serve("/app.tar.gz", gz);
  for (const std::string& sha : {testing::Sha256Hex(gz), std::string()}) {
    testing::TempDir t;
    const std::string d = t / ".tessaloom/build";
    testing::WriteFile(d + "/earlier", "the earlier tree");
    // What an interrupted run left in the staging directory goes too.
    testing::WriteFile(StagingDir(d) + "/stale/file", "left behind");
    ASSERT_EQ(testing::FatalOf([&] { fetchAndExtract(srv.URL("/app.tar.gz"), sha, d); }), "") << sha;
    EXPECT_EQ(Names(d), NameList{"app"}) << sha;
    EXPECT_EQ(testing::ReadFile(d + "/app/run.sh"), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(ModeOf(d), 0755);
    EXPECT_EQ(Names(t / ".tessaloom"), NameList{"build"}) << sha;
  }
  EXPECT_EQ(StagingDir("a/./b/"), "a/b.partial");
}

}  // namespace
}  // namespace tessaloom::source
