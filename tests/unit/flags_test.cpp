// The shared flag parser: every message and listing the command line shows.
#include <gtest/gtest.h>

#include <optional>

#include "cli/flags.h"
#include "util/errors.h"

namespace tessaloom::cli {
namespace {

// The exact text Listing and -h print for init: one line per flag with its description on the next
// line after four spaces and a tab; text flags show "string" after the name, boolean flags
// nothing.
const char kInitListing[] =
    "Usage of init:\n  -json\n    \tgenerate JSON app config\n  -system\n    \tgenerate system config\n";
const char kValidateListing[] = "Usage of validate:\n  -config string\n    \tapp config file\n";
// Flags are listed sorted by name: parseFor declares config, target and dry-run in that order, yet
// the listing shows config, dry-run, target.
const char kGenerateListing[] =
    "Usage of generate:\n  -config string\n    \tapp config file\n  -dry-run\n    \trender only\n"
    "  -target string\n    \tbuild target\n";

// The flag sets of the three commands, with their values after parsing.
struct Parsed {
  // Set only when Parse threw util::Exit, for help as well as for failures; it keeps the status
  // and the out and err texts.
  std::optional<util::Exit> ended;
  // Holds every flag of the command, booleans as "true" or "false", and is filled even after Parse
  // threw.
  std::map<std::string, std::string> values;
  // Holds what Parse returned, and stays empty when it threw.
  std::vector<std::string> rest;
};

// Any command other than init and validate gets the generate flags. The pointers taken from the
// references Bool and Text return are read only after Parse, so they see whatever parsing stored.
Parsed parseFor(const std::string& command, const std::vector<std::string>& args) {
  FlagSet set(command);
  std::map<std::string, bool*> bools;
  std::map<std::string, std::string*> texts;
  if (command == "init") {
    bools["json"] = &set.Bool("json", "generate JSON app config");
    bools["system"] = &set.Bool("system", "generate system config");
  } else if (command == "validate") {
    texts["config"] = &set.Text("config", "app config file");
  } else {
    texts["config"] = &set.Text("config", "app config file");
    texts["target"] = &set.Text("target", "build target");
    bools["dry-run"] = &set.Bool("dry-run", "render only");
  }
  Parsed p;
  try {
    // Parse either returns the arguments it did not consume or throws util::Exit; the catch turns
    // the throw into data the tests can compare.
    p.rest = set.Parse(args);
  } catch (const util::Exit& e) {
    p.ended = e;
  }
  for (auto& [k, v] : bools) p.values[k] = *v ? "true" : "false";
  for (auto& [k, v] : texts) p.values[k] = *v;
  return p;
}

TEST(FlagsTest, Listings) {
  // A set without flags lists only its header line.
  EXPECT_EQ(FlagSet("x").Listing(), "Usage of x:\n");
  for (auto [command, listing] : {std::pair{"init", kInitListing}, {"validate", kValidateListing},
                                  {"generate", kGenerateListing}}) {
    Parsed p = parseFor(command, {"-h"});
    ASSERT_TRUE(p.ended) << command;
    EXPECT_EQ(p.ended->err(), listing);
  }
}

TEST(FlagsTest, HelpEndsWithStatusZero) {
  // One or two dashes, either name, and any value after '=', even one that is no boolean word, all
  // end in help before the following --json matters.
  for (std::string arg : {"-h", "--h", "-help", "--help", "-help=1", "--h=no"}) {
    Parsed p = parseFor("init", {arg, "--json"});
    ASSERT_TRUE(p.ended) << arg;
    EXPECT_EQ(p.ended->status(), 0) << arg;
    // Help goes to err, not out, and exits with status 0, where failures exit with 2.
    EXPECT_EQ(p.ended->out(), "") << arg;
    EXPECT_EQ(p.ended->err(), kInitListing) << arg;
  }
}

TEST(FlagsTest, Failures) {
  struct Failure {
    const char* command;
    std::vector<std::string> args;
    std::string message;
  };
  // A double-dash flag is named with one dash in the message. The first faulty argument decides,
  // so -bogus=x wins over the valid --target native after it. A bad boolean value is shown through
  // Quote, escapes included, and names are case-sensitive, so --JSON is undefined.
  const Failure cases[] = {
      {"generate", {"--bogus"}, "flag provided but not defined: -bogus"},
      {"generate", {"-bogus=x", "--target", "native"}, "flag provided but not defined: -bogus"},
      {"generate", {"--target"}, "flag needs an argument: -target"},
      {"validate", {"-config"}, "flag needs an argument: -config"},
      {"init", {"--json=maybe"}, "invalid boolean value \"maybe\" for -json: parse error"},
      {"init", {"--json="}, "invalid boolean value \"\" for -json: parse error"},
      {"init", {"-system=yes"}, "invalid boolean value \"yes\" for -system: parse error"},
      {"init", {"--json=a\"b\\c\td\x01\xff"},
       "invalid boolean value \"a\\\"b\\\\c\\td\\x01\\xff\" for -json: parse error"},
      {"validate", {"---config"}, "bad flag syntax: ---config"},
      {"validate", {"-=x"}, "bad flag syntax: -=x"},
      {"validate", {"--=x"}, "bad flag syntax: --=x"},
      {"init", {"--JSON"}, "flag provided but not defined: -JSON"},
  };
  for (const auto& c : cases) {
    Parsed p = parseFor(c.command, c.args);
    ASSERT_TRUE(p.ended) << c.message;
    EXPECT_EQ(p.ended->status(), 2) << c.message;
    EXPECT_EQ(p.ended->out(), "");
    // A failure prints the message, a newline, then the listing of the same command, so the
    // expected listing is picked by command.
    std::string listing = std::string(c.command) == "init"       ? kInitListing
                          : std::string(c.command) == "validate" ? kValidateListing
                                                                 : kGenerateListing;
    EXPECT_EQ(p.ended->err(), c.message + "\n" + listing);
  }
}

TEST(FlagsTest, Values) {
  struct Success {
    const char* command;
    std::vector<std::string> args;
    std::map<std::string, std::string> want;
    std::vector<std::string> rest;
  };
  // A boolean never takes the next argument (--json false leaves "false" in rest), and the last
  // setting wins. A lone "-" and the first non-flag stop parsing and stay in rest, while "--"
  // stops it and is dropped. A text flag takes the next argument even when it looks like a flag,
  // and only the first '=' splits, so --config=a=b gives "a=b".
  const Success cases[] = {
      {"init", {}, {{"json", "false"}, {"system", "false"}}, {}},
      {"init", {"--json", "false"}, {{"json", "true"}, {"system", "false"}}, {"false"}},
      {"init", {"-json", "-system"}, {{"json", "true"}, {"system", "true"}}, {}},
      {"init", {"--json=true", "--json=0"}, {{"json", "false"}, {"system", "false"}}, {}},
      {"init", {"--json", "-", "--system"}, {{"json", "true"}, {"system", "false"}}, {"-", "--system"}},
      {"init", {"--", "--json"}, {{"json", "false"}, {"system", "false"}}, {"--json"}},
      {"generate", {"--target", "--dry-run"}, {{"target", "--dry-run"}, {"dry-run", "false"}, {"config", ""}}, {}},
      {"generate", {"--target=flatpak", "--dry-run", "x", "--config", "c"},
       {{"target", "flatpak"}, {"dry-run", "true"}, {"config", ""}}, {"x", "--config", "c"}},
      {"validate", {"extra", "--config", "app.yaml"}, {{"config", ""}}, {"extra", "--config", "app.yaml"}},
      {"validate", {"-config=app.yaml"}, {{"config", "app.yaml"}}, {}},
      {"validate", {"--config=app.yaml"}, {{"config", "app.yaml"}}, {}},
      {"validate", {"-config", "app.yaml"}, {{"config", "app.yaml"}}, {}},
      {"validate", {"--config", "app.yaml"}, {{"config", "app.yaml"}}, {}},
      {"validate", {"--config="}, {{"config", ""}}, {}},
      {"validate", {"--config=a=b"}, {{"config", "a=b"}}, {}},
      {"validate", {"--config", "a", "-config", "b"}, {{"config", "b"}}, {}},
      {"validate", {"--config", ""}, {{"config", ""}}, {}},
  };
  for (const auto& c : cases) {
    Parsed p = parseFor(c.command, c.args);
    std::string label = c.command;
    for (const auto& a : c.args) label += " " + a;
    // gtest builds the streamed message only when the assertion fails, which is when ended holds a
    // value, so err() is reached only then.
    ASSERT_FALSE(p.ended) << label << ": " << p.ended->err();
    EXPECT_EQ(p.values, c.want) << label;
    EXPECT_EQ(p.rest, c.rest) << label;
  }
}

TEST(FlagsTest, BooleanWords) {
  // Six accepted spellings per value; other casings such as tRUE are refused below.
  for (std::string w : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_EQ(parseFor("init", {"--json=" + w}).values["json"], "true") << w;
  }
  for (std::string w : {"0", "f", "F", "FALSE", "false", "False"}) {
    // --json first makes the flag true, so a false result proves the word set it rather than the
    // default remaining.
    EXPECT_EQ(parseFor("init", {"--json", "--json=" + w}).values["json"], "false") << w;
  }
  // Mixed case, other numbers and a leading space each end the parse with an error.
  for (std::string w : {"yes", "no", "tRUE", "2", " true"}) {
    EXPECT_TRUE(parseFor("init", {"--json=" + w}).ended) << w;
  }
}

TEST(FlagsTest, Quote) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"maybe", "\"maybe\""},
      {"\"\\", "\"\\\"\\\\\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {"\x01\x7f", "\"\\x01\\x7f\""},
      {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},
      {"\xc2\x85\xe2\x80\xa8\xef\xbb\xbf", "\"\\u0085\\u2028\\ufeff\""},
      {"\xff\xc0\x80\xed\xa0\x80", "\"\\xff\\xc0\\x80\\xed\\xa0\\x80\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Quote(in), want) << in;
}

}  // namespace
}  // namespace tessaloom::cli
