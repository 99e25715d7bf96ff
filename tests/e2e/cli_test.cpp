// The dispatcher, the usage text and flag errors, through the real binary.
#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "util/fs.h"

namespace tessaloom::testing {
namespace {

// Compared byte for byte with standard output, so any change to the binary's usage text must be
// made here too.
const char kUsage[] =
    "Usage:\n"
    "  tessaloom init [--json] [--system]\n"
    "  tessaloom validate --config app.yaml\n"
    "  tessaloom generate --target native|flatpak [--config app.yaml] [--dry-run]\n";
// Expected on standard error for -h and --help and after every flag error; the two-space indents
// and the tab before each description are part of the comparison.
const char kInitListing[] =
    "Usage of init:\n  -json\n    \tgenerate JSON app config\n  -system\n    \tgenerate system config\n";

TEST(CLITest, NoCommandWord) {
  TempDir t;
  // With no arguments at all, the usage goes to standard output with status 1, and standard error
  // stays empty.
  RunResult r = RunTool({}, {.cwd = t.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kUsage);
  EXPECT_EQ(r.err, "");
}

TEST(CLITest, UnknownCommandWords) {
  TempDir t;
  // Command words must match exactly: a different case, leading dashes, a trailing space and the
  // empty word are all rejected, even with a valid "init" after them.
  for (std::string word : {"help", "-h", "--help", "INIT", "", "init "}) {
    RunResult r = RunTool({word, "init"}, {.cwd = t.path()});
    EXPECT_EQ(r.status, 1) << word;
    EXPECT_EQ(r.out, kUsage) << word;
    EXPECT_EQ(r.err, "unknown command: " + word + "\n");
  }
  // A rejected command must not have run init.
  EXPECT_FALSE(util::FileExists(t / "app.yaml"));
}

TEST(CLITest, InitFlagEndings) {
  TempDir t;
  struct FlagCase {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Help exits 0 and stops there, so a later "--json" is not parsed. Flag errors exit 2, show the
  // flag with one dash whatever was typed ("--bogus" becomes "-bogus"), and end with the listing.
  const FlagCase cases[] = {
      {{"init", "-h"}, 0, kInitListing},
      {{"init", "--help", "--json"}, 0, kInitListing},
      {{"init", "--bogus"}, 2, std::string("flag provided but not defined: -bogus\n") + kInitListing},
      {{"init", "--json=maybe"}, 2, std::string("invalid boolean value \"maybe\" for -json: parse error\n") + kInitListing},
      {{"init", "---json"}, 2, std::string("bad flag syntax: ---json\n") + kInitListing},
  };
  for (const auto& c : cases) {
    RunResult r = RunTool(c.args, {.cwd = t.path()});
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(util::FileExists(t / "app.yaml")) << "a file was written for " << c.args.back();
  }
}

TEST(CLITest, InitFlagValues) {
  TempDir t;
  // "false" stops flag parsing: json is true and the JSON form is written.
  RunResult r = RunTool({"init", "--json", "false"}, {.cwd = t.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "created app.json\n");
  EXPECT_EQ(ReadFile(t / "app.json").substr(0, 1), "{");
  util::RemoveAll(t / "app.json");
  // Each of these spellings of false selects the YAML form, whose file begins with "output:".
  for (std::string arg : {"--json=false", "--json=0", "-json=F"}) {
    r = RunTool({"init", arg}, {.cwd = t.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(t / "app.yaml").substr(0, 7), "output:") << arg;
    util::RemoveAll(t / "app.yaml");
  }
  // A flag after a plain word has no effect.
  r = RunTool({"init", "x", "--system"}, {.cwd = t.path()});
  // The file is still the YAML one, which shows that "--system" was not read as a flag.
  EXPECT_EQ(r.out, "created app.yaml\n");
}

}  // namespace
}  // namespace tessaloom::testing
