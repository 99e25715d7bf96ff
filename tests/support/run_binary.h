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
  int signal = 0;   // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;  // empty: the test's own directory
  // Environment: starts from a minimal one (PATH, and HOME/XDG_CONFIG_HOME
  // pointing into cwd unless set here); entries with no value are unset.
  std::map<std::string, std::optional<std::string>> env;
  std::string stdinText;
  // Standard error is a pseudo-terminal instead of a pipe, in raw mode: the
  // program sees a terminal (isatty), the test every byte as written.
  bool terminal = false;
};

// A program started and not yet waited for, to be signalled while it runs.
// Its standard input is the options' text; what it writes is collected by
// Wait (or dropped, when it is destroyed unwaited, after a SIGKILL).
class Child {
 public:
  Child(int pid, int out, int err) : pid_(pid), out_(out), err_(err) {}
  Child(Child&& o) noexcept : pid_(o.pid_), out_(o.out_), err_(o.err_) { o.pid_ = -1; }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();
  int pid() const { return pid_; }
  // Reads its output to the end and waits for it.
  RunResult Wait();

 private:
  int pid_;
  int out_, err_;
};

// Starts any program (looked up on PATH), as RunProgram would run it.
Child StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& opts = {});
// Starts the tessaloom binary.
Child StartTool(const std::vector<std::string>& args, const RunOptions& opts = {});

// Runs the tessaloom binary with the given arguments (program name added).
RunResult RunTool(const std::vector<std::string>& args, const RunOptions& opts = {});
// Runs any program (looked up on PATH) with the given arguments.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& opts = {});

// Path of the built binary, of the source tree (for fixtures) and of the
// build directory (the manual pages, `cmake --install`).
std::string ToolPath();
std::string SourceDir();
std::string BuildDir();

}  // namespace tessaloom::testing
