/*
 * Helpers for tests that drive the real packaging tools: finding a tool on PATH, running a program
 * or a bash block in a directory with extra environment (all through RunProgram), taking command
 * lines out of README.md and preparing Flatpak state. FlatpakTestEnv keeps its temporary directory
 * and environment in function statics filled once under std::call_once, so every test in the
 * process shares one setup and the directory lasts until the process exits. RunAsUser gives the
 * tree to nobody before running as that user, and does this only when the process is root.
 */
#include "support/packaging_tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "support/packaging_cases.h"
#include "support/temp_dir.h"

namespace tessaloom::testing {

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  // A fixed fallback serves when PATH is unset; empty entries are skipped instead of meaning the
  // current directory.
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

RunResult RunIn(const std::string& cwd, const std::string& program, const std::vector<std::string>& args, Env env) {
  RunOptions opts;
  opts.cwd = cwd;
  opts.env = std::move(env);
  return RunProgram(program, args, opts);
}

std::string Trimmed(std::string s) {
  // For "amd64\n\n" the last non-line-feed is at 4, so erasing from 5 leaves "amd64"; a string of
  // only line feeds gives npos, which wraps to 0 and empties it.
  s.erase(s.find_last_not_of('\n') + 1);
  return s;
}

std::string ReadmeCommand(const std::string& lead) {
  const std::string readme = ReadFile(SourceDir() + "/README.md");
  size_t at = readme.find("\n## Building the packages\n");
  EXPECT_NE(at, std::string::npos) << "README.md has no \"Building the packages\" section";
  at = readme.find("\n" + lead, at);
  EXPECT_NE(at, std::string::npos) << "no paragraph starting with " << lead;
  // The block is the first line indented by four spaces after the lead paragraph; the substring
  // skips the line feed and those four spaces and stops at the line's end, so only one line is
  // returned.
  at = readme.find("\n    ", at);
  return readme.substr(at + 5, readme.find('\n', at + 1) - at - 5);
}

RunResult RunBlock(const std::string& dir, const std::string& block, Env env) {
  // -e, -u and pipefail make a failing command, an unset variable or a failing pipe stage fail the
  // whole block.
  return RunIn(dir, "bash", {"-euo", "pipefail", "-c", block}, std::move(env));
}

RunResult RunAsUser(const std::string& tmp, const std::string& dir, const std::string& block) {
  if (::geteuid() != 0) return RunBlock(dir, block);
  // Ownership moves first so the unprivileged user can write below tmp.
  EXPECT_EQ(RunIn(tmp, "chown", {"-R", "nobody:", tmp}).status, 0);
  return RunIn(dir, "setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", "bash", "-euo",
                                "pipefail", "-c", block},
               {{"HOME", tmp}});
}

std::string DebianHostArch() { return Trimmed(RunIn("/", "dpkg", {"--print-architecture"}).out); }

bool SandboxWorks() {
  return RunIn("/", "bwrap", {"--ro-bind", "/", "/", "--unshare-user", "--unshare-pid", "true"}).status == 0;
}

const Env& FlatpakTestEnv() {
  static TempDir dir;
  static Env env;
  static std::once_flag once;
  std::call_once(once, [] {
    env = {{"FLATPAK_USER_DIR", dir / "user"}, {"HOME", dir / "home"}, {"XDG_RUNTIME_DIR", dir / "run"}};
    EXPECT_EQ(RunIn(dir.path(), "mkdir", {"-m", "0700", "-p", dir / "run", dir / "home"}).status, 0);
    // The runtimes and SDKs the cases name besides the default ones.
    std::vector<std::string> args = {SourceDir() + "/tests/tools/flatpak-test-runtime", dir / "work", "23.08"};
    for (const auto& c : PackagingCases()) {
      if (c.app.Flatpak.Runtime.empty()) continue;
      args.push_back(c.app.Flatpak.Runtime);
      args.push_back(c.app.Flatpak.SDK);
    }
    RunResult r = RunIn(dir.path(), "bash", args, env);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  });
  return env;
}

}  // namespace tessaloom::testing
