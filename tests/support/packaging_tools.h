// Running the packaging families' own tools the way README.md's "Building
// the packages" tells users to: its command lines, a throw-away Flatpak
// runtime, makepkg as an ordinary user. Shared by the tests that build real
// packages.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace tessaloom::testing {

using Env = std::map<std::string, std::optional<std::string>>;

// Whether an executable of that name is on PATH.
bool OnPath(const std::string& tool);

// Skips the test unless every named tool is installed.
#define REQUIRE_TOOLS(...)                                                              \
  for (const char* tool : {__VA_ARGS__}) {                                              \
    if (!::tessaloom::testing::OnPath(tool)) GTEST_SKIP() << tool << " is not installed"; \
  }

// Runs program in cwd with env added to the minimal one.
RunResult RunIn(const std::string& cwd, const std::string& program, const std::vector<std::string>& args,
                Env env = {});

// s without its closing line feeds.
std::string Trimmed(std::string s);

// The command block README.md gives after the paragraph that starts with
// lead, in its "Building the packages" section.
std::string ReadmeCommand(const std::string& lead);

// Runs a README command block through bash in dir.
RunResult RunBlock(const std::string& dir, const std::string& block, Env env = {});

// makepkg refuses root: as root, tmp is given to nobody, who runs block in
// dir (below tmp) with HOME=tmp.
RunResult RunAsUser(const std::string& tmp, const std::string& dir, const std::string& block);

// The host's architecture as dpkg names it (amd64, arm64).
std::string DebianHostArch();

// Whether bubblewrap can make the sandbox flatpak-builder runs every
// command in (some containers withhold the namespaces it needs).
bool SandboxWorks();

// The environment under which flatpak-builder finds a local runtime and SDK
// named as the manifests name them: the default pair and each pair a
// packaging case names, made once per test run.
const Env& FlatpakTestEnv();

}  // namespace tessaloom::testing
