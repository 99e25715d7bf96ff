// Unknown configuration keys through the real binary: the exact warning
// lines on standard error, before anything else, and the statuses the
// commands had without them.
#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/spdx_seed.h"
#include "support/temp_dir.h"

namespace tessaloom::testing {
namespace {

// Each test runs the binary in a fresh temporary directory, with the cache seeded under its xdg
// directory before the test starts.
class ConfigWarningsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SeedCache(dir / "xdg");
    opts.cwd = dir.path();
  }
  TempDir dir;
  RunOptions opts;
};

// A configuration that validates, with one key in the middle given as typed.
std::string appYAML(const std::string& licenseKey, const std::string& extra = "") {
  return "package:\n"
         "  name: hello\n"
         "  version: 1.0.0\n"
         "  " + licenseKey + ": MIT\n"
         "architectures: [amd64]\n"
         "source: {type: local}\n"
         "build:\n"
         "  required: true\n"
         "  per_arch:\n"
         "    amd64: {cmd: [sh, -c, 'echo building >&2 && mkdir -p out && echo x > out/hello'], dist: out}\n"
         "install: {binary: hello, dest: /usr/bin}\n" + extra;
}

TEST_F(ConfigWarningsTest, ValidateWarnsAndKeepsItsStatus) {
  struct Case {
    std::string name;
    std::string file;
    std::string text;
    int status;
    std::string out;
    std::string err;
  };
  // A warning never changes the status on its own. A misspelled "licence" also leaves the required
  // field missing, so the warning comes before the panic and the status is 2. Control characters
  // in a key are shown escaped, and no suggestion is made when no known key is close. The JSON
  // case accepts capitalised keys and reports the line number of the JSON text.
  const Case cases[] = {
      {"no unknown key", "app.yaml", appYAML("license"), 0, "configuration valid\n", ""},
      {"an unknown key beside the fields", "app.yaml", appYAML("license", "desktop: {terminl: true}\n"), 0,
       "configuration valid\n", "warning: unknown key \"terminl\" at line 12 (did you mean \"terminal\"?)\n"},
      {"the field it was meant for is then missing", "app.yaml", appYAML("licence"), 2, "",
       "warning: unknown key \"licence\" at line 4 (did you mean \"license\"?)\n"
       "panic: package.license required\n"},
      {"hostile key", "app.yaml", appYAML("license", "\"\\e]0;owned\\a\\nx\": 1\n"), 0, "configuration valid\n",
       "warning: unknown key \"\\x1b]0;owned\\x07\\nx\" at line 12\n"},
      {"JSON form", "app.json",
       "{\"Package\": {\"Name\": \"hello\", \"Version\": \"1\",\n  \"licence\": \"MIT\"},\n"
       " \"Architectures\": [\"amd64\"]}",
       2, "",
       "warning: unknown key \"licence\" at line 2 (did you mean \"license\"?)\n"
       "panic: package.license required\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one directory, so each case overwrites the file left by the previous one.
    WriteFile(dir / c.file, c.text);
    RunResult r = RunTool({"validate", "--config", c.file}, opts);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// generate prints the warnings before the builds write anything.
TEST_F(ConfigWarningsTest, GenerateWarnsBeforeTheBuild) {
  WriteFile(dir / "app.yaml", appYAML("license", "instal: {}\n"));
  RunResult r = RunTool({"generate", "--target", "native"}, opts);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "warning: unknown key \"instal\" at line 12 (did you mean \"install\"?)\nbuilding\n");
  EXPECT_EQ(ReadFile(dir / "output/dist/amd64/hello"), "x\n");

  // With no unknown key, only the build's line is left on standard error, so the earlier warning
  // came from the key itself.
  WriteFile(dir / "app.yaml", appYAML("license"));
  r = RunTool({"generate", "--target", "native"}, opts);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "building\n");
}

}  // namespace
}  // namespace tessaloom::testing
