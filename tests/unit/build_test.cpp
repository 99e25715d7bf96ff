// Per-architecture builds: where the command runs, what it sees, and how its
// result replaces <output>/dist/<arch>, permission bits included.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/checks.h"
#include "support/in_child.h"
#include "source/build.h"
#include "util/copy_tree.h"
#include "support/scoped_cwd.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "util/errors.h"
#include "util/fs.h"

namespace tessaloom::source {
namespace {

using testing::ModeOf;
using testing::ReadFile;
using testing::WriteFile;

// Runs each test inside its own temporary current directory.
class BuildTest : public ::testing::Test {
 protected:
  // The 022 mask makes creation modes predictable: for example, mkdir with 01777 yields 01777 &
  // ~022 = 01755.
  void SetUp() override { oldMask_ = ::umask(022); }
  void TearDown() override { ::umask(oldMask_); }
  // dir_ is declared before cwd_, so the directory exists before the chdir. Members are destroyed
  // in reverse order, so the previous working directory is restored before the directory is
  // removed.
  const testing::TempDir dir_;
  const testing::ScopedCwd cwd_{dir_.path()};
  // Tests set TESSA_ARCH and TESSA_OS through env_ to show that the build replaces inherited
  // values instead of passing them on.
  testing::ScopedEnv env_;
  mode_t oldMask_ = 0;
};

// Builds the smallest configuration BuildForArch accepts: output under "output", installed binary
// "hello", and a single amd64 entry with the given command and result path.
config::AppConfig app(const std::string& type, std::vector<std::string> cmd, const std::string& dist) {
  config::AppConfig a;
  a.OutputDir = "output";
  a.Source.Type = type;
  a.Install.Binary = "hello";
  a.Build.Required = true;
  a.Build.PerArch["amd64"] = {std::move(cmd), dist};
  return a;
}

// The build writes where it ran and what it was told into its result.
const std::vector<std::string> kReport = {
    "sh", "-c", "mkdir -p out && pwd -P > out/where && echo \"$TESSA_ARCH $TESSA_OS\" > out/env"};

TEST_F(BuildTest, WorkingDirectoryAndResultPathBySourceType) {
  env_.Set("TESSA_ARCH", "inherited");
  env_.Set("TESSA_OS", "inherited");
  const std::string here = std::filesystem::current_path();
  struct Case {
    const char* type;
    const char* dist;
    std::string ranIn;
  };
  // For git and github, the command runs in .tessaloom/build and the result path is resolved
  // there, even when it is absolute. The other source types run in the current directory.
  const Case cases[] = {
      {"git", "out", here + "/.tessaloom/build"},
      {"github", "out", here + "/.tessaloom/build"},
      {"github", "/out", here + "/.tessaloom/build"},  // absolute: still under the work directory
      {"gitlab", "out", here},
      {"tarball", "out", here},
      {"local", "./out/", here},
  };
  for (const auto& c : cases) {
    util::RemoveAll(".tessaloom");
    util::RemoveAll("out");
    // The work directory is recreated for each case because git and github builds fail with a
    // chdir error when it is missing, as the Failures test shows.
    util::MkdirAll(".tessaloom/build", 0755);
    BuildForArch("amd64", app(c.type, kReport, c.dist));
    // "out" is a directory, so its contents land directly in output/dist/amd64; pwd -P prints the
    // physical path, which matches current_path.
    EXPECT_EQ(ReadFile("output/dist/amd64/where"), c.ranIn + "\n") << c.type;
    EXPECT_EQ(ReadFile("output/dist/amd64/env"), "amd64 linux\n") << c.type;
  }
}

TEST_F(BuildTest, ArchitectureNameIsPassedAsWritten) {
  config::AppConfig a = app("local", {"sh", "-c", "echo \"$TESSA_ARCH\" > r"}, "r");
  // The map entry is copied under a second key, so the build for "x86_64" sees that name verbatim
  // in TESSA_ARCH.
  a.Build.PerArch["x86_64"] = a.Build.PerArch["amd64"];
  BuildForArch("x86_64", a);
  // The result "r" is a single file, so it is installed under Install.Binary as "hello".
  EXPECT_EQ(ReadFile("output/dist/x86_64/hello"), "x86_64\n");
}

TEST_F(BuildTest, DirectoryResultReplacesTheDistributionDirectory) {
  WriteFile("output/dist/amd64/stale", "from an earlier run");
  WriteFile("res/a", "A", 0640);
  WriteFile("res/sub/b", "B", 0755);
  WriteFile("res/setuid", "S", 04755);
  ASSERT_EQ(::mkdir("res/empty", 0700), 0);
  // mkdir applies the 022 mask, so the source directory is created as 01755, the mode expected
  // after the copy.
  ASSERT_EQ(::mkdir("res/sticky", 01777), 0);
  ASSERT_EQ(::symlink("a", "res/link"), 0);
  ASSERT_EQ(::symlink("../a", "res/sub/up"), 0);
  // A FIFO in the result would block a plain open-and-read while waiting for a writer.
  ASSERT_EQ(::mkfifo("res/fifo", 0600), 0);
  BuildForArch("amd64", app("local", {"true"}, "res"));

  // The result's contents replace the distribution directory: stale files are gone and no "res"
  // subdirectory is created.
  EXPECT_FALSE(util::FileExists("output/dist/amd64/stale"));
  EXPECT_FALSE(util::FileExists("output/dist/amd64/res"));
  EXPECT_EQ(ReadFile("output/dist/amd64/a"), "A");
  EXPECT_EQ(ModeOf("output/dist/amd64/a"), 0640);
  EXPECT_EQ(ReadFile("output/dist/amd64/sub/b"), "B");
  EXPECT_EQ(ModeOf("output/dist/amd64/sub/b"), 0755);
  EXPECT_EQ(ModeOf("output/dist/amd64/setuid"), 04755);
  EXPECT_EQ(ModeOf("output/dist/amd64/empty"), 0700);
  EXPECT_EQ(ModeOf("output/dist/amd64/sticky"), 01755);  // before the umask
  // Links become regular files with their target's content and bits.
  struct stat st;
  ASSERT_EQ(::lstat("output/dist/amd64/link", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile("output/dist/amd64/link"), "A");
  EXPECT_EQ(ModeOf("output/dist/amd64/link"), 0640);
  EXPECT_EQ(ReadFile("output/dist/amd64/sub/up"), "A");
  // A FIFO becomes an empty file instead of blocking the copy.
  ASSERT_EQ(::lstat("output/dist/amd64/fifo", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
}

TEST_F(BuildTest, EmptyResultDirectoryGivesEmptyDistribution) {
  WriteFile("output/dist/amd64/stale", "x");
  ASSERT_EQ(::mkdir("res", 0755), 0);
  BuildForArch("amd64", app("local", {"true"}, "res"));
  // An empty result still leaves the distribution directory in place, just emptied.
  EXPECT_TRUE(util::FileExists("output/dist/amd64"));
  EXPECT_FALSE(util::FileExists("output/dist/amd64/stale"));
}

TEST_F(BuildTest, SingleFileResult) {
  // 0751 shows that a single-file result keeps its own bits rather than getting a default.
  WriteFile("prog", "#!/bin/sh\n", 0751);
  BuildForArch("amd64", app("local", {"true"}, "prog"));
  EXPECT_EQ(ReadFile("output/dist/amd64/hello"), "#!/bin/sh\n");
  EXPECT_EQ(ModeOf("output/dist/amd64/hello"), 0751);

  config::AppConfig nested = app("local", {"true"}, "prog");
  nested.Install.Binary = "bin/tool";
  BuildForArch("amd64", nested);
  // The missing parent "bin" is made with 0755.
  EXPECT_EQ(ModeOf("output/dist/amd64/bin"), 0755);
  EXPECT_EQ(ReadFile("output/dist/amd64/bin/tool"), "#!/bin/sh\n");
  // The earlier "hello" disappears because the whole distribution directory is replaced, not just
  // the one file.
  EXPECT_FALSE(util::FileExists("output/dist/amd64/hello"));
}

TEST_F(BuildTest, Failures) {
  WriteFile("prog", "x");
  WriteFile("res/ok", "x");
  struct Case {
    std::string arch;
    config::AppConfig cfg;
    std::string want;
    bool emptied = false;  // the failure comes after the distribution directory was emptied
  };
  // noCmd has an empty command, noBinary an empty install name, and escape an install name that
  // climbs out of the distribution directory.
  config::AppConfig noCmd = app("local", {}, "prog");
  config::AppConfig noBinary = app("local", {"true"}, "prog");
  noBinary.Install.Binary = "";
  config::AppConfig escape = app("local", {"true"}, "prog");
  escape.Install.Binary = "../../escaped";
  const Case cases[] = {
      {"arm64", app("local", {"true"}, "prog"), "no build config for arch: arm64"},
      {"amd64", noCmd, "empty build command for arch: amd64"},
      {"amd64", app("local", {"sh", "-c", "exit 2"}, "prog"), "exit status 2"},
      {"amd64", app("local", {"sh", "-c", "kill -KILL $$"}, "prog"), "signal: killed"},
      {"amd64", app("local", {"tessaloom-no-such-build"}, "prog"),
       "exec: \"tessaloom-no-such-build\": executable file not found in $PATH"},
      {"amd64", app("git", {"true"}, "prog"), "chdir .tessaloom/build: no such file or directory"},
      {"amd64", app("local", {"true"}, "missing"), "stat missing: no such file or directory", true},
      {"amd64", noBinary, "failed to copy binary for amd64: open output/dist/amd64: is a directory",
       true},
      {"amd64", escape, "failed to copy binary for amd64: install.binary leads outside output/dist/amd64: ../../escaped"},
      // The result must survive the emptying of the distribution directory,
      // and must not hold it (it would be copied into itself).
      {"amd64", app("local", {"true"}, "output/dist/amd64/keep"),
       "failed to copy binary for amd64: the build result output/dist/amd64/keep lies inside output/dist/amd64"},
      {"amd64", app("local", {"true"}, "."), "failed to copy dist for amd64: output/dist/amd64 lies inside the build result ."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // "keep" is rewritten each round because the emptied cases delete it.
    WriteFile("output/dist/amd64/keep", "kept");
    EXPECT_EQ(testing::FatalOf([&] { BuildForArch(c.arch, c.cfg); }), c.want) << c.want;
    // Failures found before the emptying must leave the distribution directory untouched. Later
    // failures leave it existing but empty.
    if (!c.emptied) {
      EXPECT_EQ(ReadFile("output/dist/amd64/keep"), "kept") << "distribution touched: " << c.want;
    } else {
      EXPECT_FALSE(util::FileExists("output/dist/amd64/keep"));
      EXPECT_TRUE(util::FileExists("output/dist/amd64"));
    }
  }
  // The "../../escaped" name must not create a file two levels above the distribution directory,
  // which is the current directory.
  EXPECT_FALSE(util::FileExists("escaped"));
}

TEST_F(BuildTest, FailingCopiesNameTheFile) {
  WriteFile("res/a", "A");
  ASSERT_EQ(::symlink("nowhere", "res/dangling"), 0);
  // The message names the entry that failed, here a dangling link that cannot be opened.
  EXPECT_EQ(testing::FatalOf([] { BuildForArch("amd64", app("local", {"true"}, "res")); }),
            "failed to copy dist for amd64: open res/dangling: no such file or directory");
  // A failed copy does not roll back: files already copied remain.
  EXPECT_EQ(ReadFile("output/dist/amd64/a"), "A");  // what was copied before stays

  util::RemoveAll("res/dangling");
  ASSERT_EQ(::mkdir("dir", 0755), 0);
  ASSERT_EQ(::symlink("../dir", "res/dirlink"), 0);
  EXPECT_EQ(testing::FatalOf([] { BuildForArch("amd64", app("local", {"true"}, "res")); }),
            "failed to copy dist for amd64: read res/dirlink: is a directory");
}

TEST_F(BuildTest, ReadOnlySubdirectoryIsCopiedWithItsBits) {
  WriteFile("res/ro/f", "x");
  ASSERT_EQ(::chmod("res/ro", 0555), 0);
  // The copy gives ro its 0555 bits before filling it, so creating ro/f is refused; the check at
  // 534 confirms the bits were applied.
  const std::string want = "failed to copy dist for amd64: open output/dist/amd64/ro/f: permission denied";
  auto copy = [] { return testing::FatalOf([] { BuildForArch("amd64", app("local", {"true"}, "res")); }); };
  if (::geteuid() != 0) {
    EXPECT_EQ(copy(), want);
    EXPECT_EQ(ModeOf("output/dist/amd64/ro"), 0555);
    return;
  }
  // Root writes into directories without write bits, so the copy is tried as
  // an unprivileged user in a child process.
  ASSERT_EQ(::chmod(".", 0777), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // setgid must come before setuid, since after setuid the process can no longer change its
    // group. Exit code 3 keeps a failure to drop privileges distinct from a mismatch, which exits
    // 1.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    std::string got = copy();
    int mode = ModeOf("output/dist/amd64/ro");
    if (got != want || mode != 0555) {
      // The child reports through stderr and its exit status, because assertions made in a forked
      // child do not reach the parent's test result; _exit skips the parent's exit handlers.
      std::fprintf(stderr, "got \"%s\", mode %o\n", got.c_str(), static_cast<unsigned>(mode));
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Passes only if the child exited normally with status 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

// A result that is, holds or lies inside the output directory or its
// distribution directory is refused before anything is made, whether or not
// they exist yet, and wherever links lead.
TEST_F(BuildTest, ResultOverlappingTheOutputIsRefusedBeforeAnythingIsMade) {
  // A directory outside the current one, used as a link target the build must never write into.
  const testing::TempDir away;  // outside the current directory
  const std::string bin = "failed to copy binary for amd64: ", dir = "failed to copy dist for amd64: ";
  struct Case {
    std::string dist;
    std::function<void()> before;  // what exists before the build
    std::string want;
  };
  // Before any output exists, the overlap is reported under the binary prefix; once "output" is a
  // directory, the dist prefix is used, as the fifth case shows.
  const Case cases[] = {
      {"output", [] {}, bin + "output/dist/amd64 lies inside the build result output"},
      {"./output/", [] {}, bin + "output/dist/amd64 lies inside the build result ./output/"},
      {"output/dist", [] {}, bin + "output/dist/amd64 lies inside the build result output/dist"},
      {"output/dist/amd64", [] {}, bin + "the build result output/dist/amd64 lies inside output/dist/amd64"},
      {"output", [] { WriteFile("output/f", "x"); }, dir + "output/dist/amd64 lies inside the build result output"},
      {"output/bin", [] { WriteFile("output/bin", "x"); },
       bin + "the build result output/bin lies inside the output directory output"},
      {"res", [] { ASSERT_EQ(::symlink("output", "res"), 0); },  // dangling until the tool makes output
       bin + "output/dist/amd64 lies inside the build result res"},
      {"res/dist", [] { ASSERT_EQ(::symlink("output", "res"), 0); },
       bin + "output/dist/amd64 lies inside the build result res/dist"},
      {"res",
       [] {
         WriteFile("output/dist/f", "x");
         // The trailing slash in the link target must still be seen as the distribution's parent.
         ASSERT_EQ(::symlink("output/dist/", "res"), 0);
       },
       dir + "output/dist/amd64 lies inside the build result res"},
      // The distribution directory elsewhere, the output directory inside the result.
      {".",
       [&] {
         ASSERT_EQ(::mkdir("output", 0755), 0);
         ASSERT_EQ(::symlink(away.path().c_str(), "output/dist"), 0);
       },
       dir + "the output directory output lies inside the build result ."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dist);
    util::RemoveAll("output");
    util::RemoveAll("res");
    // Runs the case's setup after "output" and "res" have been cleared.
    c.before();
    const bool hadOutput = util::FileExists("output");
    EXPECT_EQ(testing::FatalOf([&] { BuildForArch("amd64", app("local", {"true"}, c.dist)); }), c.want);
    // Whether "output" existed is recorded first, so the check shows the refusal created nothing
    // and removed nothing.
    EXPECT_EQ(util::FileExists("output"), hadOutput);
    EXPECT_FALSE(util::FileExists("output/dist/amd64"));
  }
  // The link output/dist pointing here was never written through.
  EXPECT_EQ(testing::Names(away.path()), std::vector<std::string>{});
}

TEST_F(BuildTest, LinksPlantedBelowTheOutputAreRefused) {
  const testing::TempDir elsewhere;
  WriteFile(elsewhere / "amd64/keep", "x");
  WriteFile("res/f", "new");
  const std::pair<std::string, std::string> cases[] = {
      {"output/dist", "failed to copy dist for amd64: output/dist is a symbolic link"},
      {"output/dist/amd64", "failed to copy dist for amd64: output/dist/amd64 is a symbolic link"},
  };
  for (const auto& [link, want] : cases) {
    util::RemoveAll("output");
    // Only the link's parent is made, so the link itself becomes the last element.
    util::MkdirAll(util::Dir(link), 0755);
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), link.c_str()), 0);
    EXPECT_EQ(testing::FatalOf([] { BuildForArch("amd64", app("local", {"true"}, "res")); }), want);
    // The link target keeps exactly its original "amd64" entry and content.
    EXPECT_EQ(testing::Names(elsewhere.path()), std::vector<std::string>{"amd64"});
    EXPECT_EQ(ReadFile(elsewhere / "amd64/keep"), "x");
  }
  // A link inside the old distribution directory goes as itself.
  util::RemoveAll("output");
  WriteFile("output/dist/amd64/old", "x");
  // This link lies inside the directory being emptied, so only the link is removed, never what it
  // points to.
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), "output/dist/amd64/old-link"), 0);
  BuildForArch("amd64", app("local", {"true"}, "res"));
  EXPECT_EQ(testing::Names("output/dist/amd64"), std::vector<std::string>{"f"});
  EXPECT_EQ(ReadFile(elsewhere / "amd64/keep"), "x");
}

TEST_F(BuildTest, DistributionThatCannotBeEmptiedEndsTheRun) {
  WriteFile("res/f", "new");
  WriteFile("output/dist/amd64/locked/f", "old");
  ASSERT_EQ(::chmod(".", 0777), 0);
  ASSERT_EQ(::chmod("output/dist/amd64", 0777), 0);
  // Mode 0 keeps an unprivileged process from listing "locked", so emptying fails and the run
  // ends.
  ASSERT_EQ(::chmod("output/dist/amd64/locked", 0), 0);
  EXPECT_EQ(testing::InChildUnprivileged(
                [] { return testing::FatalOf([] { BuildForArch("amd64", app("local", {"true"}, "res")); }); }),
            "failed to copy dist for amd64: open output/dist/amd64/locked: permission denied");
  // The failure stops the run before the new result is copied in.
  EXPECT_FALSE(util::FileExists("output/dist/amd64/f"));
}

// A NUL byte would cut a name short where the system reads it ("..\0" would
// be ".."): such names are refused and nothing is removed.
TEST_F(BuildTest, NamesWithNulAreRefused) {
  using namespace std::string_literals;
  WriteFile("prog", "x");
  WriteFile("output/dist/keep", "kept");
  config::AppConfig dotdot = app("local", {"true"}, "prog");
  // The s suffix keeps the NUL, so the key is three characters long; without it the literal would
  // stop at "..".
  dotdot.Build.PerArch["..\0"s] = dotdot.Build.PerArch["amd64"];
  config::AppConfig result = app("local", {"true"}, "prog\0/x"s);
  config::AppConfig binary = app("local", {"true"}, "prog");
  binary.Install.Binary = "hel\0lo"s;
  struct Case {
    std::string arch;
    config::AppConfig cfg;
    std::string want;
  };
  const Case cases[] = {
      {"..\0"s, dotdot, "invalid architecture name: ..\\0"},
      {"amd64", result, "stat prog\\0/x: contains a NUL byte"},
      {"amd64", binary, "failed to copy binary for amd64: open output/dist/amd64/hel\\0lo: contains a NUL byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing::FatalOf([&] { BuildForArch(c.arch, c.cfg); }), c.want);
    EXPECT_EQ(ReadFile("output/dist/keep"), "kept");
    // "hel" is the name a NUL-truncated path would have produced.
    EXPECT_FALSE(util::FileExists("output/dist/amd64/hel"));
  }
}

TEST(CopyTest, NothingIsWrittenThroughALink) {
  testing::TempDir t;
  WriteFile(t / "outside", "kept");
  WriteFile(t / "src/f", "new");
  ASSERT_EQ(::mkdir((t / "dst").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((t / "outside").c_str(), (t / "dst/f").c_str()), 0);
  ASSERT_EQ(::symlink((t / "outside").c_str(), (t / "file-link").c_str()), 0);
  // The message is ELOOP's: a link already at the destination is refused, not written through.
  EXPECT_EQ(util::copyDir(t / "src", t / "dst"), "open " + t / "dst/f" + ": too many levels of symbolic links");
  EXPECT_EQ(util::copyFile(t / "src/f", t / "file-link"), "open " + t / "file-link" + ": too many levels of symbolic links");
  EXPECT_EQ(ReadFile(t / "outside"), "kept");
}

TEST(CopyTest, CopyFileKeepsAnExistingDestinationsBits) {
  testing::TempDir t;
  WriteFile(t / "src", "new content", 0755);
  WriteFile(t / "dst", "old", 0600);
  // Overwriting keeps the destination's 0600 instead of taking the source's 0755.
  EXPECT_EQ(util::copyFile(t / "src", t / "dst"), std::nullopt);
  EXPECT_EQ(ReadFile(t / "dst"), "new content");
  EXPECT_EQ(ModeOf(t / "dst"), 0600);
  EXPECT_EQ(util::copyFile(t / "none", t / "x"), "open " + (t / "none") + ": no such file or directory");
  // A large file goes through whole, in several kernel or buffer rounds.
  std::string big(5 << 20, '\0');
  // 251 is prime, so the byte pattern repeats every 251 bytes and never lines up with power-of-two
  // buffer sizes. A misplaced chunk would show; for example, i = 40 gives 280 % 251 = 29.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 % 251);
  WriteFile(t / "big", big);
  // copyFile makes the missing directories deep/er.
  EXPECT_EQ(util::copyFile(t / "big", t / "deep/er/big"), std::nullopt);
  EXPECT_EQ(ReadFile(t / "deep/er/big"), big);
}

}  // namespace
}  // namespace tessaloom::source
