// generate end to end: the real binary in a temporary directory with its own
// HOME and XDG_CONFIG_HOME (the SPDX lists seeded from the fixtures), real
// build commands, real git repositories and a real HTTP server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/archive_builder.h"
#include "support/checks.h"
#include "support/deep_tree.h"
#include "support/http_server.h"
#include "support/run_binary.h"
#include "support/spdx_seed.h"
#include "support/temp_dir.h"
#include "util/fs.h"

namespace tessaloom::testing {
namespace {

// A scratch project: the SPDX cache seeded, so nothing is downloaded.
class GenerateTest : public ::testing::Test {
 protected:
  void SetUp() override { SeedCache(dir_ / "xdg"); }
  RunResult generate(const std::vector<std::string>& args, RunOptions opts = {}) {
    opts.cwd = dir_.path();
    std::vector<std::string> full{"generate"};
    full.insert(full.end(), args.begin(), args.end());
    return RunTool(full, opts);
  }
  // The same through sh, which first applies a limit ("-f 0", "-n 64") and
  // ignores the signal of the file size limit, so writes fail instead.
  RunResult generateLimited(const std::string& limit, const std::vector<std::string>& args) {
    std::vector<std::string> full{"-c", "trap '' XFSZ && ulimit " + limit + " && exec \"$0\" \"$@\"", ToolPath(),
                                  "generate"};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram("sh", full, {dir_.path(), {}, ""});
  }
  bool exists(const std::string& rel) const { return util::FileExists(dir_ / rel); }
  TempDir dir_;
};

// An app.yaml whose source block and per-architecture build are given.
std::string appYAML(const std::string& source, const std::string& build, const std::string& archs = "[amd64, arm64]") {
  return "package: {name: hello, version: 1.0.0, summary: Says hello, license: MIT}\n"
         "maintainer: {name: Tess, email: tess@example.org}\n"
         "architectures: " + archs + "\n"
         "source: " + source + "\n" + build +
         "install: {binary: hello, dest: /usr/bin}\n";
}

// Each architecture's build appends its name and the epoch it sees to a log
// in the current directory and leaves its result in out/.
std::string loggingBuild(const std::string& log) {
  std::string cmd = "[sh, -c, 'echo \"$TESSA_ARCH $TESSA_OS $SOURCE_DATE_EPOCH\" >> " + log +
                    " && mkdir -p out && echo \"$TESSA_ARCH\" > out/hello']";
  return "build:\n  required: true\n  per_arch:\n"
         "    amd64: {cmd: " + cmd + ", dist: out}\n"
         "    arm64: {cmd: " + cmd + ", dist: out}\n";
}

const char* const kNativeFiles[] = {
    "output/packaging/fedora/hello.spec", "output/packaging/opensuse/hello.spec",
    "output/packaging/debian/control",    "output/packaging/debian/changelog",
    "output/packaging/debian/rules",      "output/packaging/debian/install",
    "output/packaging/debian/source/format", "output/packaging/arch/PKGBUILD",
};

TEST_F(GenerateTest, Refusals) {
  struct Case {
    std::vector<std::string> args;
    std::string systemConfig;  // written to xdg/tessaloom/config.json when set
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{}, "", 1, "--target is required\n"},
      {{"--dry-run", "--config", "missing.yaml"}, "", 1, "--target is required\n"},
      {{"--target", "native"}, "{\"app_config\": {\"filename\": \"\"}}", 1, "no app config specified\n"},
      {{"--target", "native"}, "", 2, "panic: open app.yaml: no such file or directory\n"},
      {{"--target", "native"}, "{\"app_config\": {\"filename\": \"other.yaml\"}}", 2,
       "panic: open other.yaml: no such file or directory\n"},
      {{"--target", "native", "--config", "given.yaml"}, "{\"app_config\": {\"filename\": \"other.yaml\"}}", 2,
       "panic: open given.yaml: no such file or directory\n"},
  };
  for (const auto& c : cases) {
    std::remove((dir_ / "xdg/tessaloom/config.json").c_str());
    if (!c.systemConfig.empty()) WriteFile(dir_ / "xdg/tessaloom/config.json", c.systemConfig);
    RunResult r = generate(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(exists(".tessaloom"));
}

TEST_F(GenerateTest, LocalBuildsInOrderThenNativeFiles) {
  WriteFile(dir_ / "app.yaml", appYAML("{type: local}", loggingBuild("build.log")));
  WriteFile(dir_ / ".tessaloom/build/stale", "x");
  // The user's epoch dates the packaging files; the builds still see 0.
  RunResult r = generate({"--target", "native"}, {"", {{"SOURCE_DATE_EPOCH", "86400"}, {"TESSA_OS", "x"}}, ""});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(dir_ / "build.log"), "amd64 linux 0\narm64 linux 0\n");
  EXPECT_EQ(ReadFile(dir_ / "output/dist/amd64/hello"), "amd64\n");
  EXPECT_EQ(ReadFile(dir_ / "output/dist/arm64/hello"), "arm64\n");
  EXPECT_FALSE(exists(".tessaloom/build"));
  for (const char* f : kNativeFiles) EXPECT_TRUE(exists(f)) << f;
  EXPECT_FALSE(exists("output/packaging/flatpak"));
  EXPECT_EQ(ModeOf(dir_ / "output/packaging/debian/rules"), 0755);
  EXPECT_NE(ReadFile(dir_ / "output/packaging/debian/changelog").find("Fri, 02 Jan 1970 00:00:00 +0000"),
            std::string::npos);
}

// A misspelt target ends the run before the source is touched: the work
// directory keeps what it held, nothing is cloned, downloaded or built, no
// packaging file is written.
TEST_F(GenerateTest, UnknownTargetIsRefusedBeforeTheSourceIsTouched) {
  HttpServer server;
  server.Serve("/hello", "#!/bin/sh\n");
  TempDir remote;
  const std::pair<std::string, std::string> sources[] = {
      {"{type: local}", loggingBuild("build.log")},
      {"{type: git, url: '" + remote.path() + "'}", loggingBuild("build.log")},
      {"{type: tarball, url: '" + server.URL("/hello") + "'}", loggingBuild("build.log")},
      {"{type: binary, binaries: {amd64: {url: '" + server.URL("/hello") + "'}}}", ""},
  };
  WriteFile(dir_ / ".tessaloom/build/kept", "x");
  for (const auto& [source, build] : sources) {
    SCOPED_TRACE(source);
    WriteFile(dir_ / "app.yaml", appYAML(source, build));
    for (const char* target : {"Native", "flatpak "}) {
      RunResult r = generate({"--target", target});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("unknown target: ") + target + "\n");
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{".tessaloom", "app.yaml", "xdg"}));
  EXPECT_EQ(Names(dir_ / ".tessaloom/build"), std::vector<std::string>{"kept"});
  EXPECT_EQ(server.Hits("/hello"), 0);
}

TEST_F(GenerateTest, DryRunWritesOnlyTheManifest) {
  WriteFile(dir_ / "app.yaml", appYAML("{type: git, url: /nowhere}", loggingBuild("build.log")));
  // An earlier run's build results, which the packaging files name.
  WriteFile(dir_ / "output/dist/amd64/hello", "amd64\n", 0755);
  WriteFile(dir_ / "output/dist/arm64/hello", "arm64\n", 0755);
  RunResult r = generate({"--target", "flatpak", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists("output/packaging/flatpak/hello.json"));
  EXPECT_EQ(ReadFile(dir_ / "output/packaging/flatpak/hello-aarch64"), "arm64\n");
  EXPECT_FALSE(exists(".tessaloom"));
  EXPECT_EQ(Names(dir_ / "output/dist/amd64"), std::vector<std::string>{"hello"});
  EXPECT_FALSE(exists("build.log"));
  EXPECT_FALSE(exists("output/packaging/debian"));
  // An earlier run's work directory is not emptied either.
  WriteFile(dir_ / ".tessaloom/build/kept", "x");
  ASSERT_EQ(generate({"--target", "native", "--dry-run"}).status, 0);
  EXPECT_TRUE(exists(".tessaloom/build/kept"));
  EXPECT_FALSE(exists("build.log"));
}

TEST_F(GenerateTest, EpochMustBeDecimalSeconds) {
  WriteFile(dir_ / "app.yaml", appYAML("{type: local}", loggingBuild("build.log")));
  for (const char* bad : {"12abc", "-5", "1.5", " 1", "99999999999999999999"}) {
    RunResult r = generate({"--target", "native"}, {"", {{"SOURCE_DATE_EPOCH", bad}}, ""});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.err, std::string("panic: invalid SOURCE_DATE_EPOCH: ") + bad + "\n");
    EXPECT_FALSE(exists(".tessaloom")) << "prepared despite " << bad;
  }
}

// Links planted where the tool writes are replaced (a file) or refused (a
// directory of its own), never followed; what they point at stays as it was.
TEST_F(GenerateTest, PlantedLinksAreNeverFollowed) {
  WriteFile(dir_ / "app.yaml", appYAML("{type: local}", loggingBuild("build.log"), "[amd64]"));
  TempDir elsewhere;
  WriteFile(elsewhere / "build/keep", "kept");
  WriteFile(dir_ / "rc", "user file\n", 0600);
  struct Case {
    std::string link;
    std::string target;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"output/packaging/debian/rules", dir_ / "rc", {"--target", "native", "--dry-run"}, 0, ""},
      {"output/packaging/debian",
       elsewhere.path(),
       {"--target", "native", "--dry-run"},
       2,
       "panic: output/packaging/debian is a symbolic link\n"},
      {"output/packaging",
       elsewhere.path(),
       {"--target", "flatpak", "--dry-run"},
       2,
       "panic: output/packaging is a symbolic link\n"},
      {".tessaloom",
       elsewhere.path(),
       {"--target", "native"},
       2,
       "panic: work directory .tessaloom is a symbolic link\n"},
      {"output/dist",
       elsewhere.path(),
       {"--target", "native"},
       2,
       "panic: failed to copy dist for amd64: output/dist is a symbolic link\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    util::RemoveAll(dir_ / "output");
    util::RemoveAll(dir_ / ".tessaloom");
    if (c.link != "output/dist") WriteFile(dir_ / "output/dist/amd64/hello", "x", 0755);
    util::MkdirAll(util::Dir(dir_ / c.link), 0755);
    ASSERT_EQ(::symlink(c.target.c_str(), (dir_ / c.link).c_str()), 0);
    RunResult r = generate(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadFile(dir_ / "rc"), "user file\n");
    EXPECT_EQ(ModeOf(dir_ / "rc"), 0600);
    EXPECT_EQ(Names(elsewhere.path()), std::vector<std::string>{"build"});
    EXPECT_EQ(Names(elsewhere / "build"), std::vector<std::string>{"keep"});
  }
  // The first case replaced the link at the packaging file with the file.
  util::RemoveAll(dir_ / "output");
  util::MkdirAll(dir_ / "output/packaging/debian", 0755);
  WriteFile(dir_ / "output/dist/amd64/hello", "x", 0755);
  ASSERT_EQ(::symlink((dir_ / "rc").c_str(), (dir_ / "output/packaging/debian/rules").c_str()), 0);
  ASSERT_EQ(generate({"--target", "native", "--dry-run"}).status, 0);
  struct stat st;
  ASSERT_EQ(::lstat((dir_ / "output/packaging/debian/rules").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ModeOf(dir_ / "output/packaging/debian/rules"), 0755);
}

// A write that fails part way (the file size limit stands in for a full
// disk) leaves the earlier file whole and no temporary file beside it.
TEST_F(GenerateTest, FailedWriteKeepsTheEarlierPackagingFile) {
  WriteFile(dir_ / "app.yaml", appYAML("{type: local}", loggingBuild("build.log"), "[amd64]"));
  WriteFile(dir_ / "output/packaging/fedora/hello.spec", "good spec\n", 0640);
  // An empty executable: its staged copy writes no byte, the spec is the
  // first write the limit stops.
  WriteFile(dir_ / "output/dist/amd64/hello", "", 0755);
  RunResult r = generateLimited("-f 0", {"--target", "native", "--dry-run"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "panic: write output/packaging/fedora/hello.spec: file too large\n");
  EXPECT_EQ(ReadFile(dir_ / "output/packaging/fedora/hello.spec"), "good spec\n");
  EXPECT_EQ(ModeOf(dir_ / "output/packaging/fedora/hello.spec"), 0640);
  EXPECT_EQ(Names(dir_ / "output/packaging/fedora"), (std::vector<std::string>{"hello-x86_64", "hello.spec"}));
}

// A build result that is the output directory, or lies in it, is refused
// before anything is made, even when the output directory does not exist
// yet (it would be copied into itself without end).
TEST_F(GenerateTest, ResultInsideTheOutputIsRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"output", "output/dist/amd64 lies inside the build result output"},
      {"output/dist", "output/dist/amd64 lies inside the build result output/dist"},
      {"output/bin/hello", "the build result output/bin/hello lies inside the output directory output"},
  };
  for (const auto& [dist, want] : cases) {
    WriteFile(
        dir_ / "app.yaml",
        appYAML("{type: local}",
                "build:\n  required: true\n  per_arch:\n    amd64: {cmd: ['true'], dist: " + dist + "}\n", "[amd64]"));
    RunResult r = generate({"--target", "native"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "panic: failed to copy binary for amd64: " + want + "\n");
    EXPECT_FALSE(exists("output")) << dist;
  }
}

// A result 600 levels deep is copied under a limit of 64 descriptors, over a
// stale distribution directory whose paths are longer than PATH_MAX.
TEST_F(GenerateTest, DeepTreesUnderSmallDescriptorLimit) {
  MakeDeepTree(dir_ / "res", 600, "bottom");
  WriteFile(dir_ / "res/hello", "hi\n", 0755);
  util::MkdirAll(dir_ / "output/dist", 0755);
  MakeDeepTree(dir_ / "output/dist/amd64", 1300, "stale", "dirs");
  WriteFile(dir_ / "app.yaml",
            appYAML("{type: local}", "build:\n  required: true\n  per_arch:\n    amd64: {cmd: ['true'], dist: res}\n",
                    "[amd64]"));
  RunResult r = generateLimited("-n 64", {"--target", "native"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(DescribeDeepTree(dir_ / "output/dist/amd64"), "600:bottom");
  EXPECT_EQ(Names(dir_ / "output/dist/amd64"), (std::vector<std::string>{"d", "hello"}));
}

// An architecture name that a NUL byte would cut to ".." ends the run
// before anything is removed or copied (the stack is kept small, where a
// removal that recursed without end would crash).
TEST_F(GenerateTest, ArchitectureWithNulRemovesNothing) {
  WriteFile(dir_ / "output/dist/keep", "kept");
  WriteFile(dir_ / "res/f", "result");
  for (const char* dist : {"app.yaml", "res"}) {
    SCOPED_TRACE(dist);
    WriteFile(dir_ / "app.yaml",
              appYAML("{type: local}",
                      std::string("build:\n  required: true\n  per_arch:\n    \"..\\0\": {cmd: ['true'], dist: ") +
                          dist + "}\n",
                      "[\"..\\0\"]"));
    RunResult r = generateLimited("-s 1024", {"--target", "native"});
    EXPECT_TRUE(r.status == 1 || r.status == 2) << r.status;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.find('\0'), std::string::npos) << "the message holds the NUL byte itself";
    EXPECT_EQ(Names(dir_ / "output"), std::vector<std::string>{"dist"});
    EXPECT_EQ(Names(dir_ / "output/dist"), std::vector<std::string>{"keep"});
  }
}

void git(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> full{"-c", "user.name=T", "-c", "user.email=t@example.org"};
  full.insert(full.end(), args.begin(), args.end());
  RunResult r = RunProgram("git", full, {dir, {}, ""});
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST_F(GenerateTest, GitHubShortNameClonesAndBuildsInTheWorkDirectory) {
  TempDir remote;
  const std::string repo = remote / "team/hello";
  WriteFile(repo + "/VERSION", "tagged");
  git(repo, {"init", "-q", "-b", "main"});
  git(repo, {"add", "."});
  git(repo, {"commit", "-q", "-m", "first"});
  git(repo, {"tag", "v1.0.0"});
  WriteFile(repo + "/VERSION", "later");
  git(repo, {"commit", "-q", "-a", "-m", "second"});

  WriteFile(dir_ / "app.yaml",
            appYAML("{type: github, url: team/hello, ref: v1.0.0}",
                    "build:\n  required: true\n  per_arch:\n"
                    "    amd64: {cmd: [sh, -c, 'mkdir -p out && cp VERSION out/ && pwd -P > out/where && echo hi > out/hello'], dist: out}\n",
                    "[amd64]"));
  RunResult r = generate({"--target", "flatpak"}, {"", {{"TESSALOOM_GITHUB_URL", "file://" + remote.path() + "/"}}, ""});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir_ / ".tessaloom/build/VERSION"), "tagged");
  EXPECT_EQ(ReadFile(dir_ / "output/dist/amd64/VERSION"), "tagged");
  char real[4096];
  ASSERT_NE(::realpath(dir_.path().c_str(), real), nullptr);
  EXPECT_EQ(ReadFile(dir_ / "output/dist/amd64/where"), std::string(real) + "/.tessaloom/build\n");
  EXPECT_TRUE(exists("output/packaging/flatpak/hello.json"));
}

TEST_F(GenerateTest, BinarySourceFetchesEveryEntry) {
  HttpServer server;
  server.Serve("/hello-amd64", "#!/bin/sh\necho amd64\n");
  server.Serve("/hello-riscv64", "#!/bin/sh\necho riscv64\n");
  WriteFile(dir_ / "output/dist/amd64/other", "stays");
  std::string source = "{type: binary, binaries: {amd64: {url: '" + server.URL("/hello-amd64") + "', sha256: " +
                       testing::Sha256Hex("#!/bin/sh\necho amd64\n") + "}, riscv64: {url: '" + server.URL("/hello-riscv64") +
                       "'}}}";
  WriteFile(dir_ / "app.yaml", appYAML(source, "", "[amd64, riscv64]"));
  RunResult r = generate({"--target", "native"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir_ / "output/dist/amd64/hello"), "#!/bin/sh\necho amd64\n");
  EXPECT_EQ(ModeOf(dir_ / "output/dist/amd64/hello"), 0755);
  EXPECT_EQ(ReadFile(dir_ / "output/dist/riscv64/hello"), "#!/bin/sh\necho riscv64\n");
  EXPECT_EQ(ReadFile(dir_ / "output/dist/amd64/other"), "stays");
  EXPECT_FALSE(exists(".tessaloom/build"));
}

// A digest copied in upper case (as some tools print it) is the same digest:
// it passes validation and the download matches it.
TEST_F(GenerateTest, BinaryDigestInUpperCaseMatches) {
  HttpServer server;
  const std::string body = "#!/bin/sh\necho amd64\n";
  server.Serve("/hello", body);
  std::string sum = testing::Sha256Hex(body);
  for (char& c : sum) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  WriteFile(dir_ / "app.yaml",
            appYAML("{type: binary, binaries: {amd64: {url: '" + server.URL("/hello") + "', sha256: " + sum + "}}}", "",
                    "[amd64]"));
  RunResult r = generate({"--target", "native"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir_ / "output/dist/amd64/hello"), body);
}

// Values that would escape their place are refused before anything is
// fetched, built or written.
TEST_F(GenerateTest, HostileValuesAreRefusedBeforeAnyStep) {
  HttpServer server;
  const std::string body = "#!/bin/sh\necho pwned\n";
  server.Serve("/hello", body);
  const std::string source = "{type: binary, binaries: {amd64: {url: '" + server.URL("/hello") + "', sha256: " +
                             testing::Sha256Hex(body) + "}}}";
  const auto app = [&](const std::string& package, const std::string& install) {
    return "package: {name: hello, version: 1.0.0, license: MIT" + package + "}\narchitectures: [amd64]\n"
           "source: " + source + "\ninstall: {dest: /usr/bin, " + install + "}\n";
  };
  const std::pair<std::string, std::string> cases[] = {
      {app("", "binary: ../../../h/.bashrc"), "panic: invalid install.binary: ../../../h/.bashrc\n"},
      {app(", summary: \"Hello\\nLicense: MIT\\n%post\\ntouch pwned\"", "binary: hello"),
       "panic: invalid package.summary: control character U+000A\n"},
      {app("", "binary: hello, icon: \"a.png\\n../../x usr/share\""), "panic: invalid install.icon: control character U+000A\n"},
  };
  for (const auto& [yaml, err] : cases) {
    WriteFile(dir_ / "app.yaml", yaml);
    RunResult r = generate({"--target", "native"});
    EXPECT_EQ(r.status, 2) << yaml;
    EXPECT_EQ(r.err, err) << yaml;
  }
  EXPECT_EQ(server.Hits("/hello"), 0);
  EXPECT_FALSE(exists("output"));
  EXPECT_FALSE(exists(".tessaloom"));
}

TEST_F(GenerateTest, TarballSourceUnpacksAndBuildsInTheCurrentDirectory) {
  TempDir src;
  WriteFile(src / "hello-1.0/main.c", "int main(void) { return 0; }\n");
  ASSERT_EQ(RunProgram("tar", {"czf", "src.tar.gz", "hello-1.0"}, {src.path(), {}, ""}).status, 0);
  std::string archive = ReadFile(src / "src.tar.gz");
  HttpServer server;
  server.Serve("/hello-1.0.tar.gz", archive);
  WriteFile(dir_ / "app.yaml",
            appYAML("{type: tarball, url: '" + server.URL("/hello-1.0.tar.gz") + "', sha256: " + testing::Sha256Hex(archive) + "}",
                    "build:\n  required: true\n  per_arch:\n"
                    "    amd64: {cmd: [cp, .tessaloom/build/hello-1.0/main.c, built.c], dist: built.c}\n",
                    "[amd64]"));
  RunResult r = generate({"--target", "native"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir_ / "output/dist/amd64/hello"), "int main(void) { return 0; }\n");
}

// An autotools-like tree whose generated files are newer than their inputs
// but come first in the archive: make finds them up to date only because the
// archive's times are kept (else it would run the missing tools' rules,
// which fail), and the build copies its result through a symbolic link.
// Files unpacked within one clock tick share their time, which make takes
// as up to date too, so the recipe also asks that they be strictly newer.
TEST_F(GenerateTest, TarballSourceKeepsTimesAndLinksForMake) {
  const std::string makefile =
      "hello: configure Makefile.in\n"
      "\ttest configure -nt configure.ac && test Makefile.in -nt Makefile.am\n"
      "\tcp demo hello\n"
      "aclocal.m4: configure.ac\n"
      "\t@echo \"WARNING: 'aclocal-1.14' is missing on your system.\" >&2; false\n"
      "configure: configure.ac aclocal.m4\n"
      "\t@echo \"WARNING: 'autoconf' is missing on your system.\" >&2; false\n"
      "Makefile.in: Makefile.am configure.ac aclocal.m4\n"
      "\t@echo \"WARNING: 'automake-1.14' is missing on your system.\" >&2; false\n";
  const long long t = 1400000000;
  const std::string archive = Gzip(TarBuilder()
                                       .dir("proj/", 0755, t)
                                       .file("proj/Makefile", makefile, 0644, t + 30)
                                       .file("proj/Makefile.in", "generated\n", 0644, t + 20)
                                       .file("proj/configure", "#!/bin/sh\n", 0755, t + 20)
                                       .file("proj/aclocal.m4", "generated\n", 0644, t + 10)
                                       .file("proj/run.sh", "#!/bin/sh\necho hello\n", 0755, t)
                                       .symlink("proj/demo", "run.sh", t)
                                       .file("proj/Makefile.am", "input\n", 0644, t)
                                       .file("proj/configure.ac", "input\n", 0644, t)
                                       .tar());
  HttpServer server;
  server.Serve("/proj.tar.gz", archive);
  WriteFile(dir_ / "app.yaml",
            appYAML("{type: tarball, url: '" + server.URL("/proj.tar.gz") + "', sha256: " + Sha256Hex(archive) + "}",
                    "build:\n  required: true\n  per_arch:\n"
                    "    amd64: {cmd: [make, -C, .tessaloom/build/proj], dist: .tessaloom/build/proj/hello}\n",
                    "[amd64]"));
  RunResult r = generate({"--target", "native"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("missing"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir_ / "output/dist/amd64/hello"), "#!/bin/sh\necho hello\n");
  struct stat st;
  ASSERT_EQ(::lstat((dir_ / ".tessaloom/build/proj/demo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Archives made by tar itself in each compression it writes, each served
// under the same .tar.gz address: the tool tells them by their bytes. The
// tree is the same each time; the same archive with bytes after it fails
// with its format's error and leaves no work directory behind.
TEST_F(GenerateTest, TarballSourceInEveryCompressionFormat) {
  TempDir src;
  WriteFile(src / "hello-1.0/main.c", "int main(void) { return 0; }\n");
  WriteFile(src / "hello-1.0/doc/README", std::string(100000, 'r'));
  HttpServer server;
  const std::pair<std::string, std::string> formats[] = {
      {"--gzip", "gzip: invalid header"},
      {"--xz", "xz: trailing data"},
      {"--bzip2", "bzip2: trailing data"},
      {"--zstd", "zstd: trailing data"},
  };
  for (const auto& [flag, trailing] : formats) {
    ASSERT_EQ(RunProgram("tar", {"-c", flag, "-f", "src.tar", "hello-1.0"}, {src.path(), {}, ""}).status, 0) << flag;
    const std::string archive = ReadFile(src / "src.tar");
    server.Serve("/hello-1.0.tar.gz", archive);
    server.Serve("/trailing.tar.gz", archive + "trailing");
    auto app = [&](const std::string& path, const std::string& sha) {
      WriteFile(dir_ / "app.yaml",
                appYAML("{type: tarball, url: '" + server.URL(path) + "'" + sha + "}",
                        "build:\n  required: true\n  per_arch:\n"
                        "    amd64: {cmd: [cp, .tessaloom/build/hello-1.0/main.c, built.c], dist: built.c}\n",
                        "[amd64]"));
    };
    app("/hello-1.0.tar.gz", ", sha256: " + Sha256Hex(archive));
    RunResult r = generate({"--target", "native"});
    ASSERT_EQ(r.status, 0) << flag << ": " << r.err;
    EXPECT_EQ(ReadFile(dir_ / "output/dist/amd64/hello"), "int main(void) { return 0; }\n") << flag;
    EXPECT_EQ(ReadFile(dir_ / ".tessaloom/build/hello-1.0/doc/README"), std::string(100000, 'r')) << flag;

    app("/trailing.tar.gz", "");
    r = generate({"--target", "native"});
    EXPECT_EQ(r.status, 2) << flag;
    EXPECT_EQ(r.err, "panic: " + trailing + "\n") << flag;
    EXPECT_FALSE(exists(".tessaloom/build.partial")) << flag;
  }
}

TEST_F(GenerateTest, FailingStepsEndTheRun) {
  struct Case {
    std::string source;
    std::string build;
    std::string err;
  };
  const std::string okBuild = "build:\n  required: true\n  per_arch:\n    amd64: {cmd: ['true'], dist: app.yaml}\n";
  const Case cases[] = {
      {"{type: Local}", okBuild, "panic: unsupported source type\n"},
      {"{type: git, url: " + (dir_ / "no-repo") + "}", okBuild, "panic: exit status 128\n"},
      {"{type: git, url: x, ref: --detach}", okBuild, "panic: source.ref must not begin with \"-\": --detach\n"},
      {"{type: local}", "build:\n  required: true\n  per_arch:\n    amd64: {cmd: [sh, -c, 'exit 3'], dist: x}\n",
       "panic: exit status 3\n"},
  };
  for (const auto& c : cases) {
    WriteFile(dir_ / "app.yaml", appYAML(c.source, c.build, "[amd64]"));
    RunResult r = generate({"--target", "native"});
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err.substr(r.err.rfind("panic: ") == std::string::npos ? 0 : r.err.rfind("panic: ")), c.err);
    EXPECT_FALSE(exists("output/packaging")) << c.err;
  }
}

// A disk that fills up under the work directory: a tmpfs of 1 MiB mounted
// on .tessaloom in a user and mount namespace of the tool's own, and an
// archive of a few KB that unpacks to 8 MiB. The error names the file being
// written, or, when the download is not the configured one, says so; either
// way nothing is left in the work directory (listed by the same shell).
TEST_F(GenerateTest, TarballFillingTheDiskLeavesNothingBehind) {
  if (RunProgram("unshare", {"-Urm", "mount", "-t", "tmpfs", "tmpfs", dir_.path()}).status != 0) {
    GTEST_SKIP() << "no user and mount namespaces for tmpfs here";
  }
  const std::string bomb = Gzip(TarBuilder().file("bomb", std::string(8 << 20, '\0')).tar());
  HttpServer server;
  server.Serve("/bomb.tar.gz", bomb);
  const std::string full = "panic: write .tessaloom/build.partial/bomb: no space left on device\n";
  struct Case {
    std::string sha;  // the sha256 entry, if any
    std::string err;
  } cases[] = {
      {", sha256: " + Sha256Hex(bomb), full},
      {"", full},
      {", sha256: " + Sha256Hex("another archive"), "panic: checksum mismatch\n"},
  };
  ASSERT_EQ(util::MkdirAll(dir_ / ".tessaloom", 0755), std::nullopt);
  for (const Case& c : cases) {
    WriteFile(dir_ / "app.yaml",
              appYAML("{type: tarball, url: '" + server.URL("/bomb.tar.gz") + "'" + c.sha + "}",
                      "build:\n  required: true\n  per_arch:\n    amd64: {cmd: ['true'], dist: app.yaml}\n", "[amd64]"));
    RunResult r = RunProgram(
        "unshare",
        {"-Urm", "sh", "-c",
         "mount -t tmpfs -o size=1m tmpfs .tessaloom && \"$0\" generate --target native; s=$?; ls -A .tessaloom; exit $s",
         ToolPath()},
        {dir_.path(), {}, ""});
    EXPECT_EQ(r.status, 2) << c.sha;
    EXPECT_EQ(r.err, c.err) << c.sha;
    EXPECT_EQ(r.out, "") << c.sha << ": left in the work directory";
  }
}

// A binary download ended by Ctrl-C or a cancelled job: the tool dies of the
// signal, leaves no temporary file beside the earlier program, and that
// program stays as it was.
TEST_F(GenerateTest, InterruptedBinaryDownloadLeavesNoTemporaryFile) {
  HttpServer server;
  server.Slow("/hello", std::string(1 << 20, 'x'), 4096, 100);  // minutes in all
  const std::string dist = dir_ / "output/dist/amd64";
  WriteFile(dist + "/hello", "the earlier program", 0755);
  WriteFile(dir_ / "app.yaml", appYAML("{type: binary, binaries: {amd64: {url: '" + server.URL("/hello") + "'}}}", "", "[amd64]"));
  for (int sig : {SIGINT, SIGTERM}) {
    Child tool = StartTool({"generate", "--target", "native"}, {dir_.path(), {}, ""});
    // The temporary file is made once the response has begun.
    auto downloading = [&] {
      for (const std::string& name : Names(dist)) {
        if (name.rfind(".hello.tmp-", 0) == 0) return true;
      }
      return false;
    };
    for (int i = 0; i < 6000 && !downloading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(downloading()) << "the download never began";
    ASSERT_EQ(::kill(tool.pid(), sig), 0);
    RunResult r = tool.Wait();
    EXPECT_EQ(r.signal, sig) << r.status << " " << r.err;
    EXPECT_EQ(Names(dist), std::vector<std::string>{"hello"}) << sig;
    EXPECT_EQ(ReadFile(dist + "/hello"), "the earlier program");
    EXPECT_EQ(ModeOf(dist + "/hello"), 0755);
  }
}

}  // namespace
}  // namespace tessaloom::testing
