// What generate shows while it works: step lines and a download bar on a
// terminal (a pseudo-terminal opened by the test), lines without the bar
// when TESSALOOM_PROGRESS=1 asks, and nothing at all otherwise, exactly as
// before. Real builds, a real HTTP server, a real archive and git.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>

#include "support/checks.h"
#include "support/http_server.h"
#include "support/run_binary.h"
#include "support/spdx_seed.h"
#include "support/temp_dir.h"
#include "util/fs.h"

namespace tessaloom::testing {
namespace {

class GenerateProgressTest : public ::testing::Test {
 protected:
  void SetUp() override { SeedCache(dir_ / "xdg"); }
  // generate --target target on a terminal or not, with TESSALOOM_PROGRESS
  // set to progress unless that is empty.
  RunResult generate(const std::string& target, bool terminal, const std::string& progress,
                     std::map<std::string, std::optional<std::string>> env = {}) {
    if (!progress.empty()) env["TESSALOOM_PROGRESS"] = progress;
    return RunTool({"generate", "--target", target}, {.cwd = dir_.path(), .env = env, .terminal = terminal});
  }
  TempDir dir_;
};

std::string appYAML(const std::string& source, const std::string& build, const std::string& archs) {
  return "package: {name: hello, version: 1.0.0, summary: Says hello, license: MIT}\n"
         "maintainer: {name: Tess, email: tess@example.org}\n"
         "architectures: " + archs + "\n"
         "source: " + source + "\n" + build +
         "install: {binary: hello, dest: /usr/bin}\n";
}

// The lines that match pattern, in order.
std::vector<std::string> linesMatching(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> got;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (std::regex_match(line, pattern)) got.push_back(line);
  }
  return got;
}

const char kFetched[] = "fetched [0-9.]+ K?i?B in [0-9]+\\.[0-9] s \\([0-9.]+ [KMG]?i?B/s\\)";
const char kBar[] = "\r\\[[#.]{24}\\] +[0-9]+%  [0-9.]+ K?i?B / [0-9.]+ K?i?B  [0-9.]+ [KMG]?i?B/s *";

// What a local build of the native target shows: each build's command,
// quoted as bash would read it, each family as it begins, then every file
// written below output/packaging in the order written.
TEST_F(GenerateProgressTest, LocalBuildShowsItsStepsAndTheFilesWritten) {
  const std::string cmd = "[sh, -c, 'mkdir -p out && echo \"$TESSA_ARCH\" > out/hello', \"it's\\tme\"]";
  WriteFile(dir_ / "app.yaml", appYAML("{type: local}",
                                       "build:\n  required: true\n  per_arch:\n"
                                       "    amd64: {cmd: " + cmd + ", dist: out}\n"
                                       "    arm64: {cmd: " + cmd + ", dist: out}\n",
                                       "[amd64, arm64]"));
  const std::string shown = "sh -c 'mkdir -p out && echo \"$TESSA_ARCH\" > out/hello' $'it\\'s\\tme'";
  const std::string steps =
      "building amd64: " + shown + "\n"
      "building arm64: " + shown + "\n"
      "writing the fedora packaging files\n"
      "writing the opensuse packaging files\n"
      "writing the debian packaging files\n"
      "writing the arch packaging files\n"
      "wrote output/packaging/fedora/hello-x86_64\n"
      "wrote output/packaging/fedora/hello-aarch64\n"
      "wrote output/packaging/fedora/hello.spec\n"
      "wrote output/packaging/opensuse/hello-x86_64\n"
      "wrote output/packaging/opensuse/hello-aarch64\n"
      "wrote output/packaging/opensuse/hello.spec\n"
      "wrote output/packaging/debian/hello-amd64\n"
      "wrote output/packaging/debian/hello-arm64\n"
      "wrote output/packaging/debian/control\n"
      "wrote output/packaging/debian/changelog\n"
      "wrote output/packaging/debian/rules\n"
      "wrote output/packaging/debian/install\n"
      "wrote output/packaging/debian/source/format\n"
      "wrote output/packaging/debian/copyright\n"
      "wrote output/packaging/arch/hello-x86_64\n"
      "wrote output/packaging/arch/hello-aarch64\n"
      "wrote output/packaging/arch/PKGBUILD\n";
  struct Case {
    bool terminal;
    std::string progress;
    std::string err;
  };
  const Case cases[] = {
      {true, "", steps},
      {false, "", ""},  // as before: a script sees nothing
      {false, "1", steps},
      {true, "0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal ? "terminal" : "pipe") + " TESSALOOM_PROGRESS=" + c.progress);
    util::RemoveAll(dir_ / "output");
    RunResult r = generate("native", c.terminal, c.progress);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir_ / "output/packaging/debian/hello-arm64"), "arm64\n");
  }
}

// Prebuilt binaries from the test server: each download with its bar
// (redrawn in place, at most ten times a second), its final line and its
// digest check; in a log the final lines alone.
TEST_F(GenerateProgressTest, BinaryDownloadsShowABarOnATerminal) {
  HttpServer server;
  const std::string slow(64 * 1024, 'x'), small = "#!/bin/sh\necho riscv64\n";
  server.Slow("/hello-amd64", slow, 4096, 25);  // 0.4 s at least
  server.Serve("/hello-riscv64", small);
  const std::string digest = Sha256Hex(slow);
  WriteFile(dir_ / "app.yaml",
            appYAML("{type: binary, binaries: {amd64: {url: '" + server.URL("/hello-amd64") + "', sha256: " + digest +
                        "}, riscv64: {url: '" + server.URL("/hello-riscv64") + "'}}}",
                    "", "[amd64, riscv64]"));
  const std::string written =
      "writing the flatpak packaging files\n"
      "wrote output/packaging/flatpak/hello-x86_64\n"
      "wrote output/packaging/flatpak/hello-riscv64\n"
      "wrote output/packaging/flatpak/hello\\.json\n";
  const std::string amd64 = "fetching " + server.URL("/hello-amd64") + "\n";
  const std::string riscv64 = "fetching " + server.URL("/hello-riscv64") + "\n";
  const std::string verifying = "verifying sha256 " + digest + "\n";

  const auto start = std::chrono::steady_clock::now();
  RunResult r = generate("flatpak", true, "");
  const double tenths = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 10;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::regex_match(r.err, std::regex(amd64 + "(" + kBar + ")+\r" + kFetched + " *\n" + verifying + riscv64 +
                                                 "(" + kBar + ")+\r" + kFetched + " *\n" + written)))
      << r.err;
  const std::string slowOne = r.err.substr(0, r.err.find(verifying));
  EXPECT_GE(std::count(slowOne.begin(), slowOne.end(), '\r'), 3) << "the slow download's bar was not redrawn";
  // Each download draws at once, then no sooner than a tenth of a second
  // after the last drawing.
  EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\r'), static_cast<long>(tenths) + 2 + 2) << tenths;
  EXPECT_NE(r.err.find("\rfetched 64.0 KiB in "), std::string::npos);
  EXPECT_NE(r.err.find("\rfetched 23 B in "), std::string::npos);

  // In a log: the same steps, no bar, one final line per download.
  r = generate("flatpak", false, "1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.err, std::regex(amd64 + kFetched + "\n" + verifying + riscv64 + kFetched + "\n" + written)))
      << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos);

  for (const auto& [terminal, progress] : {std::pair{false, ""}, std::pair{true, "0"}}) {
    r = generate("flatpak", terminal, progress);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << terminal;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ReadFile(dir_ / "output/packaging/flatpak/hello-riscv64"), small);
}

// A download that breaks off while its bar shows: the bar's line is ended,
// so the message that ends the run stands on a line of its own.
TEST_F(GenerateProgressTest, BrokenDownloadEndsTheBarLine) {
  HttpServer server;
  server.CutOff("/hello", std::string(32 * 1024, 'x'), 64 * 1024);
  WriteFile(dir_ / "app.yaml", appYAML("{type: binary, binaries: {amd64: {url: '" + server.URL("/hello") + "'}}}", "",
                                       "[amd64]"));
  RunResult r = generate("native", true, "");
  EXPECT_EQ(r.status, 2);
  const std::string fetching = "fetching " + server.URL("/hello") + "\n";
  EXPECT_TRUE(std::regex_match(r.err, std::regex(fetching + "(" + kBar + ")+\npanic: [^\r\n]*\n"))) << r.err;
}

// The tarball's steps in their order (unpacking runs along the download, the
// digest is checked at its end), and git's: the clone, the checkout, and the
// build in the work directory. git's own messages come between them.
TEST_F(GenerateProgressTest, TarballAndGitStepsInOrder) {
  TempDir src;
  WriteFile(src / "hello-1.0/main.c", "int main(void) { return 0; }\n");
  ASSERT_EQ(RunProgram("tar", {"czf", "src.tar.gz", "hello-1.0"}, {src.path(), {}, ""}).status, 0);
  const std::string archive = ReadFile(src / "src.tar.gz");
  HttpServer server;
  server.Serve("/hello-1.0.tar.gz", archive);
  WriteFile(dir_ / "app.yaml",
            appYAML("{type: tarball, url: '" + server.URL("/hello-1.0.tar.gz") + "', sha256: " + Sha256Hex(archive) + "}",
                    "build:\n  required: true\n  per_arch:\n"
                    "    amd64: {cmd: [cp, .tessaloom/build/hello-1.0/main.c, built.c], dist: built.c}\n",
                    "[amd64]"));
  RunResult r = generate("flatpak", false, "1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.err, std::regex("fetching " + server.URL("/hello-1.0.tar.gz") + "\n"
                                                  "unpacking into .tessaloom/build\n" + kFetched + "\n"
                                                  "verifying sha256 " + Sha256Hex(archive) + "\n"
                                                  "building amd64: cp .tessaloom/build/hello-1.0/main.c built.c\n"
                                                  "writing the flatpak packaging files\n"
                                                  "wrote output/packaging/flatpak/hello-x86_64\n"
                                                  "wrote output/packaging/flatpak/hello.json\n")))
      << r.err;

  TempDir remote;
  const std::string repo = remote / "hello";
  WriteFile(repo + "/VERSION", "tagged");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"init", "-q", "-b", "main"}, {"add", "."}, {"commit", "-q", "-m", "first"}, {"tag", "v1"}}) {
    std::vector<std::string> full{"-c", "user.name=T", "-c", "user.email=t@example.org"};
    full.insert(full.end(), args.begin(), args.end());
    ASSERT_EQ(RunProgram("git", full, {repo, {}, ""}).status, 0);
  }
  WriteFile(dir_ / "app.yaml",
            appYAML("{type: git, url: '" + repo + "', ref: v1}",
                    "build:\n  required: true\n  per_arch:\n    amd64: {cmd: [cp, VERSION, hello], dist: hello}\n",
                    "[amd64]"));
  r = generate("flatpak", false, "1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(linesMatching(r.err, std::regex("(cloning|checking out|building|writing|wrote|fetching) .*")),
            (std::vector<std::string>{"cloning " + repo, "checking out v1",
                                      "building amd64 in .tessaloom/build: cp VERSION hello",
                                      "writing the flatpak packaging files",
                                      "wrote output/packaging/flatpak/hello-x86_64",
                                      "wrote output/packaging/flatpak/hello.json"}))
      << r.err;
}

}  // namespace
}  // namespace tessaloom::testing
