// Command lines shown to a person: each argument reaches bash as exactly
// itself, and nothing a terminal would obey is shown raw.
#include "util/shell_words.h"

#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "util/printable.h"

namespace tessaloom::util {
namespace {

TEST(ShellWordsTest, Spellings) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"make", "-j2", "CC=gcc", "out/bin", "a@b:c,d%e+f"}, "make -j2 CC=gcc out/bin a@b:c,d%e+f"},
      {{"sh", "-c", "echo \"$X\" > out/a"}, "sh -c 'echo \"$X\" > out/a'"},
      {{"it's", ""}, "'it'\\''s' ''"},
      {{"FOO=bar", "x"}, "'FOO=bar' x"},
      {{"caf\xc3\xa9"}, "'caf\xc3\xa9'"},
      {{"a\tb\nc\rd"}, "$'a\\tb\\nc\\rd'"},
      {{"\x1b[2J it's \\"}, "$'\\x1b[2J it\\'s \\\\'"},
      {{"\xc2\x85\xff"}, "$'\\xc2\\x85\\xff'"},
      {{std::string("\xc9\t", 2)}, "$'\\xc9\\t'"},  // a stray byte before a tab stays a byte
      {{}, ""},
  };
  for (const auto& [argv, want] : cases) EXPECT_EQ(ShellWords(argv), want) << want;
}

// bash gives every argument back as it was; the shown line holds nothing
// util::Printable would escape.
TEST(ShellWordsTest, BashReadsBackEveryArgument) {
  const std::vector<std::string> values = {
      "", "plain", "it's", "'", "\"", "$HOME", "${HOME}", "`id`", "$(id)", "a b  c", "\t", "\n", "x\ny", "\r",
      "\\", "a\\", "\\n", "\\\n", "$'x'", "100%", "#c", "~", "~root", "a=~", "*", "?[a]", "{a,b}", "a;b", "a|b",
      "a&b", "<in", ">out", "!x", "-n", "--", "a=b", "\xc3\xa9", "\xe2\x80\xa8", "\xc2\x85", "\x1b[2J", "\x7f",
      "\xff", "\xc3", "\xc9\t", "\xe2\x80", "\x01\x02x3", "\"$`\\",
  };
  testing::TempDir tmp;
  testing::WriteFile(tmp / "ab", "");  // something for a stray glob to find
  const std::string line = ShellWords(values);
  EXPECT_EQ(Printable(line), line);
  testing::RunResult r = testing::RunProgram("bash", {"-c", "printf '%s\\0' " + line}, {.cwd = tmp.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want;
  for (const std::string& v : values) want += v + '\0';
  EXPECT_EQ(r.out, want);
  // The same in the C locale: the escapes are bytes.
  r = testing::RunProgram("bash", {"-c", "printf '%s\\0' " + line}, {.cwd = tmp.path(), .env = {{"LANG", "C"}}});
  EXPECT_EQ(r.out, want);
}

}  // namespace
}  // namespace tessaloom::util
