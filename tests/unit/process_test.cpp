// Child processes: no shell, PATH lookup, exit statuses, signals, working
// directory, environment and standard input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "util/process.h"
#include "support/scoped_cwd.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "util/errors.h"
#include "util/fs.h"

namespace tessaloom::util {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// runProcess returns no error on success, otherwise a message. The messages are exit status N, a
// signal name, a failed PATH lookup (also for an empty name), a chdir failure for a missing or
// non-directory working directory, or fork/exec for a program given by path that cannot run.
TEST(ProcessTest, Outcomes) {
  TempDir t;
  WriteFile(t / "bin/tool", "#!/bin/sh\necho ran > \"$1\"\n", 0755);
  WriteFile(t / "bin/plain", "not executable", 0644);
  struct Case {
    ProcessSpec spec;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{"true", {}}, std::nullopt},
      {{"sh", {"-c", "exit 3"}}, "exit status 3"},
      {{"sh", {"-c", "exit 255"}}, "exit status 255"},
      {{"sh", {"-c", "kill -KILL $$"}}, "signal: killed"},
      {{"sh", {"-c", "kill -TERM $$"}}, "signal: terminated"},
      {{"tessaloom-no-such-program", {}}, "exec: \"tessaloom-no-such-program\": executable file not found in $PATH"},
      {{"", {}}, "exec: \"\": executable file not found in $PATH"},
      {{"true", {}, t / "missing"}, "chdir " + (t / "missing") + ": no such file or directory"},
      {{"true", {}, t / "bin/tool"}, "chdir " + (t / "bin/tool") + ": not a directory"},
      {{t / "nope", {}}, "fork/exec " + (t / "nope") + ": no such file or directory"},
      {{t / "bin/plain", {}}, "fork/exec " + (t / "bin/plain") + ": permission denied"},
      // A relative program path is taken from the working directory.
      {{"./bin/tool", {t / "ran"}, t.path()}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(runProcess(c.spec), c.want) << c.spec.program;
  // Only the last case writes ran: its program ./bin/tool is found from the working directory t
  // and gets t/ran as its argument.
  EXPECT_EQ(ReadFile(t / "ran"), "ran\n");
}

// The system reads each text up to a NUL byte: a command holding one would
// run as something else, so it is refused before anything runs.
TEST(ProcessTest, NulByteAnywhereIsRefused) {
  using namespace std::string_literals;
  TempDir t;
  const std::string made = t / "made";
  const std::string refused = "exec: \"touch\": contains a NUL byte";
  // The NUL may sit in the program, an argument, the working directory or an extra environment
  // entry. Each gets an EINVAL error quoting the program, and touch never runs, so made is never
  // created.
  const std::pair<ProcessSpec, std::string> cases[] = {
      {{"touch\0x"s, {made}}, "exec: \"touch\\\\0x\": contains a NUL byte"},
      {{"touch", {made + "\0/x"s}}, refused},
      {{"touch", {made}, t.path() + "\0/x"s}, refused},
      {{"touch", {made}, "", false, {"A=b\0c"s}}, refused},
  };
  for (const auto& [spec, want] : cases) {
    Error err = runProcess(spec);
    EXPECT_EQ(err, want);
    EXPECT_EQ(err.errnum(), EINVAL);
  }
  EXPECT_FALSE(FileExists(made));
}

TEST(ProcessTest, ArgumentsPassVerbatimWithoutShell) {
  TempDir t;
  // sh -c takes the word after the script as $0, here the output file. The rest arrive unexpanded,
  // with the empty one and -x kept, so no shell or option parsing touched them.
  ASSERT_EQ(runProcess({"sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", t / "args", "a b", "$HOME", "*", ";", "", "-x"}}),
            std::nullopt);
  EXPECT_EQ(ReadFile(t / "args"), "a b|$HOME|*|;||-x|");
}

TEST(ProcessTest, StandardInputIsTheNullDevice) {
  TempDir t;
  // cat copies standard input to the file; the file holds only the link target, so the input was
  // the null device and empty.
  ASSERT_EQ(runProcess({"sh", {"-c", "cat > \"$0\"; readlink /proc/self/fd/0 >> \"$0\"", t / "in"}}), std::nullopt);
  EXPECT_EQ(ReadFile(t / "in"), "/dev/null\n");
}

TEST(ProcessTest, EnvironmentIsInheritedAndExtrasWin) {
  TempDir t;
  {
    testing::ScopedEnv env;
    env.Set("TESSA_ARCH", "inherited");
    env.Set("TESSALOOM_PROCESS_TEST", "kept");
    // TESSA_ARCH is both inherited and in extraEnv; only the extra value reaches the child. The
    // file is read after ScopedEnv has restored the environment.
    ProcessSpec spec{.program = "sh",
                     .args = {"-c", "env > \"$0\"", t / "env"},
                     .extraEnv = {"TESSA_ARCH=x86_64", "TESSA_OS=linux"}};
    ASSERT_EQ(runProcess(spec), std::nullopt);
  }
  // A newline in front lets the first line match the same newline-anchored pattern as the rest.
  std::string env = "\n" + ReadFile(t / "env");
  EXPECT_NE(env.find("\nTESSA_ARCH=x86_64\n"), std::string::npos);
  EXPECT_EQ(env.find("TESSA_ARCH=inherited"), std::string::npos);
  EXPECT_NE(env.find("\nTESSA_OS=linux\n"), std::string::npos);
  EXPECT_NE(env.find("\nTESSALOOM_PROCESS_TEST=kept\n"), std::string::npos);
}

TEST(ProcessTest, RunDirSetsPWDToTheAbsoluteDirectory) {
  TempDir t;
  ASSERT_EQ(::mkdir((t / "work").c_str(), 0755), 0);
  {
    testing::ScopedCwd cwd(t.path());
    testing::ScopedEnv env;
    env.Set("PWD", "/somewhere/else");
    // awk, not sh: a shell recomputes PWD from the real directory.
    runDir("work", "awk", {"BEGIN { print ENVIRON[\"PWD\"] > \"pwd\" }"});
    run("awk", {"BEGIN { print ENVIRON[\"PWD\"] > \"pwd\" }"});
  }
  // runDir gives the child PWD as the absolute work directory, although it was named relatively
  // and PWD said otherwise.
  EXPECT_EQ(ReadFile(t / "work/pwd"), t / "work\n");
  EXPECT_EQ(ReadFile(t / "pwd"), "/somewhere/else\n");  // run leaves PWD as inherited
}

// run and runDir throw util::Fatal carrying the message runProcess would return.
TEST(ProcessTest, FailuresAreFatal) {
  TempDir t;
  try {
    run("sh", {"-c", "exit 7"});
    FAIL() << "no error";
  } catch (const util::Fatal& e) {
    EXPECT_STREQ(e.what(), "exit status 7");
  }
  try {
    runDir(t / "missing", "true", {});
    FAIL() << "no error";
  } catch (const util::Fatal& e) {
    EXPECT_EQ(std::string(e.what()), "chdir " + (t / "missing") + ": no such file or directory");
  }
}

// The same program is refused when PATH reaches it through the relative entry rel, and runs when
// the entry is its absolute directory; ScopedCwd makes rel resolve to it.
TEST(ProcessTest, ProgramsFoundThroughRelativePathEntriesAreRefused) {
  TempDir t;
  WriteFile(t / "rel/tessaloom-rel-tool", "#!/bin/sh\ntrue\n", 0755);
  const std::string oldPath = std::getenv("PATH");
  testing::ScopedCwd cwd(t.path());
  testing::ScopedEnv env;
  env.Set("PATH", "rel:" + oldPath);
  util::Error relative = runProcess({"tessaloom-rel-tool", {}});
  env.Set("PATH", (t / "rel") + ":" + oldPath);
  util::Error absolute = runProcess({"tessaloom-rel-tool", {}});
  EXPECT_EQ(relative, "exec: \"tessaloom-rel-tool\": cannot run executable found relative to current directory");
  EXPECT_EQ(absolute, std::nullopt);
}

}  // namespace
}  // namespace tessaloom::util
