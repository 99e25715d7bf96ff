// Runs the real tessaloom binary (or any program) as a child process with a
// chosen working directory and environment, capturing what it writes.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaloom::testing {

struct RunResult {
  int status = -1;  // exit status; 128 + signal when killed
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;  // empty: the test's own directory
  // Environment: starts from a minimal one (PATH, and HOME/XDG_CONFIG_HOME
  // pointing into cwd unless set here); entries with no value are unset.
  std::map<std::string, std::optional<std::string>> env;
  std::string stdinText;
};

// Runs the tessaloom binary with the given arguments (program name added).
RunResult RunTool(const std::vector<std::string>& args, const RunOptions& opts = {});
// Runs any program (looked up on PATH) with the given arguments.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& opts = {});

// Path of the built binary and of the source tree (for fixtures).
std::string ToolPath();
std::string SourceDir();

}  // namespace tessaloom::testing
