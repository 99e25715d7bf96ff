// Child processes: no shell, PATH lookup, exit statuses, signals, working
// directory, environment and standard input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "util/process.h"
#include "support/temp_dir.h"
#include "util/errors.h"

namespace tessaloom::util {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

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
  EXPECT_EQ(ReadFile(t / "ran"), "ran\n");
}

TEST(ProcessTest, ArgumentsPassVerbatimWithoutShell) {
  TempDir t;
  ASSERT_EQ(runProcess({"sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", t / "args", "a b", "$HOME", "*", ";", "", "-x"}}),
            std::nullopt);
  EXPECT_EQ(ReadFile(t / "args"), "a b|$HOME|*|;||-x|");
}

TEST(ProcessTest, StandardInputIsTheNullDevice) {
  TempDir t;
  ASSERT_EQ(runProcess({"sh", {"-c", "cat > \"$0\"; readlink /proc/self/fd/0 >> \"$0\"", t / "in"}}), std::nullopt);
  EXPECT_EQ(ReadFile(t / "in"), "/dev/null\n");
}

TEST(ProcessTest, EnvironmentIsInheritedAndExtrasWin) {
  TempDir t;
  ::setenv("TESSA_ARCH", "inherited", 1);
  ::setenv("TESSALOOM_PROCESS_TEST", "kept", 1);
  ProcessSpec spec{"sh", {"-c", "env > \"$0\"", t / "env"}, "", false, {"TESSA_ARCH=x86_64", "TESSA_OS=linux"}};
  ASSERT_EQ(runProcess(spec), std::nullopt);
  ::unsetenv("TESSA_ARCH");
  ::unsetenv("TESSALOOM_PROCESS_TEST");
  std::string env = "\n" + ReadFile(t / "env");
  EXPECT_NE(env.find("\nTESSA_ARCH=x86_64\n"), std::string::npos);
  EXPECT_EQ(env.find("TESSA_ARCH=inherited"), std::string::npos);
  EXPECT_NE(env.find("\nTESSA_OS=linux\n"), std::string::npos);
  EXPECT_NE(env.find("\nTESSALOOM_PROCESS_TEST=kept\n"), std::string::npos);
}

TEST(ProcessTest, RunDirSetsPWDToTheAbsoluteDirectory) {
  TempDir t;
  ASSERT_EQ(::mkdir((t / "work").c_str(), 0755), 0);
  std::string old = testing::CurrentDirName();
  ASSERT_EQ(::chdir(t.path().c_str()), 0);
  ::setenv("PWD", "/somewhere/else", 1);
  // awk, not sh: a shell recomputes PWD from the real directory.
  runDir("work", "awk", {"BEGIN { print ENVIRON[\"PWD\"] > \"pwd\" }"});
  run("awk", {"BEGIN { print ENVIRON[\"PWD\"] > \"pwd\" }"});
  ASSERT_EQ(::chdir(old.c_str()), 0);
  EXPECT_EQ(ReadFile(t / "work/pwd"), t / "work\n");
  EXPECT_EQ(ReadFile(t / "pwd"), "/somewhere/else\n");  // run leaves PWD as inherited
}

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

TEST(ProcessTest, ProgramsFoundThroughRelativePathEntriesAreRefused) {
  TempDir t;
  WriteFile(t / "rel/tessaloom-rel-tool", "#!/bin/sh\ntrue\n", 0755);
  std::string old = testing::CurrentDirName();
  std::string oldPath = std::getenv("PATH");
  ASSERT_EQ(::chdir(t.path().c_str()), 0);
  ::setenv("PATH", ("rel:" + oldPath).c_str(), 1);
  util::Error relative = runProcess({"tessaloom-rel-tool", {}});
  ::setenv("PATH", ((t / "rel") + ":" + oldPath).c_str(), 1);
  util::Error absolute = runProcess({"tessaloom-rel-tool", {}});
  ::setenv("PATH", oldPath.c_str(), 1);
  ASSERT_EQ(::chdir(old.c_str()), 0);
  EXPECT_EQ(relative, "exec: \"tessaloom-rel-tool\": cannot run executable found relative to current directory");
  EXPECT_EQ(absolute, std::nullopt);
}

}  // namespace
}  // namespace tessaloom::util
