// The shell encoders and the reader of their quoting (support/format_readers.h)
// against bash itself: every hostile value, in each of its three quoted
// forms, reaches a program as exactly itself, and the reader agrees; what
// bash would expand outside quotes the reader refuses.
#include <gtest/gtest.h>

#include "packaging/encode.h"
#include "support/format_readers.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tessaloom::packaging {
namespace {

using testing::RunProgram;
using testing::RunResult;
using testing::Words;

// Runs the script with bash in dir; gives what it printed.
std::string bash(const std::string& dir, const std::string& script) {
  testing::RunOptions opts;
  opts.cwd = dir;
  RunResult r = RunProgram("bash", {"-c", script}, opts);
  EXPECT_EQ(r.status, 0) << script << r.err;
  return r.out;
}

TEST(ShellQuotingTest, BashAndTheReaderGiveBackEveryValue) {
  const std::vector<std::string> values = {
      "", "plain", "it's", "'", "''", "\"", "\"q\"", "$HOME", "${HOME}", "$1", "$'x'", "`id`", "$(id)",
      "a b  c", " lead", "trail ", "\t", "\n", "x\ny", "\r", "\\", "a\\", "\\n", "\\\n", "100%", "%{x}",
      "#c", "a#b", "~", "~root", "a=~", "*", "?[a]", "{a,b}", "a{,b}", "a;b", "a|b", "a&b", "<in", ">out",
      "!x", "!!", "-n", "--", "a=b", "=", "(x)", "@(x)", "+(x)", "!(x)", "{", "}",
      "\xc3\xa9", "\xe2\x80\xa8", "\xc2\x85", "\x1b[2J", "\x7f", "\"$`\\",
  };
  testing::TempDir tmp;
  testing::WriteFile(tmp / "ab", "");  // something for a stray glob to find
  std::string script = "shopt -s extglob\n";  // as makepkg does
  std::string want;
  std::vector<Words> wantRead;
  for (const std::string& v : values) {
    std::string line = "printf '%s\\0' " + shellWord(v) + " \"" + shellDoubleQuoted(v) + "\" '" +
                       shellSingleQuoted(v) + "'\n";
    script += line;
    want += v + '\0' + v + '\0' + v + '\0';
    auto read = testing::ShellCommands(line);
    EXPECT_EQ(read, (std::vector<Words>{{"printf", "%s\\0", v, v, v}})) << line;
  }
  EXPECT_EQ(bash(tmp.path(), script), want);
}

TEST(ShellQuotingTest, ReaderRefusesWhatBashExpands) {
  testing::TempDir tmp;
  testing::WriteFile(tmp / "ab", "");
  for (const std::string word : {"$HOME", "a*", "`echo x`", "$(echo x)", "~", "#c", "{a,b}", "a|cat", "a&&echo",
                                 "\"$HOME\"", "\"`echo x`\"", "x\\", "'x", "\"x"}) {
    std::string line = "printf '%s\\0' " + word;
    if (word.back() != '\\' && word != "'x" && word != "\"x") {
      EXPECT_NE(bash(tmp.path(), line), word + '\0') << word << ": bash takes it as it is";
    }
    EXPECT_EQ(testing::ShellCommands(line), std::nullopt) << word;
  }
  // ${name} reads from the variables given, like "${pkgdir}" in a PKGBUILD.
  EXPECT_EQ(testing::ShellCommands("install x \"${pkgdir}/usr/bin\"", {{"pkgdir", "/P"}}),
            (std::vector<Words>{{"install", "x", "/P/usr/bin"}}));
  EXPECT_EQ(testing::ShellCommands("install \"${other}\"", {{"pkgdir", "/P"}}), std::nullopt);
}

}  // namespace
}  // namespace tessaloom::packaging
