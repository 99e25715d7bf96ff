// Child processes: a program and its arguments run without a shell, found on
// the tool's own PATH, sharing the tool's standard output and error, reading
// nothing (standard input is the null device), and waited for.
#pragma once
#include <string>
#include <vector>

#include "util/result.h"

namespace tessaloom::util {

struct ProcessSpec {
  std::string program;            // a bare name is looked up on PATH
  std::vector<std::string> args;  // passed as they are, one argument each
  std::string dir = {};           // working directory; empty: the tool's own
  bool setPWD = false;            // PWD becomes the absolute working directory
  // NAME=value entries added after the inherited environment; an inherited
  // entry of the same name gives way to them.
  std::vector<std::string> extraEnv = {};
};

// Runs the process and waits for it. No error when it ends with status 0;
// otherwise the reason: `exec: "git": executable file not found in $PATH`,
// "exit status 128", "signal: killed", "chdir <dir>: <reason>", ...
util::Error runProcess(const ProcessSpec& spec);

// The program in the tool's current directory; any failure is fatal.
void run(const std::string& program, const std::vector<std::string>& args);
// The same in dir, with PWD set to dir's absolute path; any failure is fatal.
void runDir(const std::string& dir, const std::string& program, const std::vector<std::string>& args);

}  // namespace tessaloom::util
