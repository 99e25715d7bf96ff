// validate and spdx through the real binary: exact outputs and exit
// statuses, each run with its own HOME / XDG_CONFIG_HOME and the list
// addresses pointing at a local server.
#include <gtest/gtest.h>

#include "support/spdx_seed.h"
#include "support/http_server.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "util/fs.h"

namespace tessaloom::testing {
namespace {

// A configuration the tool accepts as it is, as the "valid" case shows. Its licence is a compound
// expression using OR, AND, WITH and parentheses, so checking it needs both the licence list and
// the exceptions list. It names its own architectures, so it needs no system defaults.
const char kValidApp[] =
    "package:\n"
    "    name: hello\n"
    "    version: 1.0.0\n"
    "    license: MIT OR (Apache-2.0 AND GPL-2.0-only WITH Classpath-exception-2.0)\n"
    "architectures:\n"
    "    - amd64\n"
    "source:\n"
    "    type: git\n"
    "    url: https://example.com/hello.git\n"
    "build:\n"
    "    required: true\n"
    "    per_arch:\n"
    "        amd64:\n"
    "            cmd: [make]\n"
    "            dist: hello\n"
    "install:\n"
    "    binary: hello\n";

// Each test gets a fresh directory, which is the tool's working directory, and a local server
// holding the fixture lists. opts carries the environment that points the tool at that server, and
// tests change it in place, for example to aim at a server that is gone.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Serve("/licenses.json", FixtureLicenses(), 200, "application/json");
    server.Serve("/exceptions.json", FixtureExceptions(), 200, "application/json");
    opts.cwd = dir.path();
    // Both list addresses are overridden, so no run reaches past the local server, and the
    // server's hit counts record every download.
    opts.env["TESSALOOM_SPDX_LICENSES_URL"] = server.URL("/licenses.json");
    opts.env["TESSALOOM_SPDX_EXCEPTIONS_URL"] = server.URL("/exceptions.json");
    // Written before every test, so a test that never writes its own app.yaml still has a valid
    // one to validate.
    WriteFile(dir / "app.yaml", kValidApp);
  }
  // The tests expect the tool to keep the downloaded lists here, under dir/xdg. They check that it
  // is absent, whole, or holds exactly the two list files.
  std::string cache() const { return dir.path() + "/xdg/tessaloom/spdx"; }

  TempDir dir;
  HttpServer server;
  RunOptions opts;
};

// One run of the tool, with its exact expected exit status, stdout and stderr. The cases show 0
// for success, 1 for usage errors and 2 for errors reported as "panic:".
struct CommandCase {
  std::string name;
  std::vector<std::string> args;
  // An empty string means kValidApp is written instead.
  std::string appYAML;  // written to app.yaml when not empty
  int status;
  std::string out;
  std::string err;
};

TEST_F(CommandTest, OutputsAndStatuses) {
  // A system configuration naming an app file, and default architectures.
  ASSERT_EQ(util::MkdirAll(dir / "xdg/tessaloom", 0755), std::nullopt);
  // The system file names app.yaml, yet the second case still fails without --config. The file's
  // default architectures are what let noArchitectures pass.
  WriteFile(dir / "xdg/tessaloom/config.json",
            R"({"app_config": {"filename": "app.yaml"}, "default_architectures": ["amd64"]})");
  // Has no architectures key, so it is valid only through default_architectures in the system
  // configuration.
  const std::string noArchitectures =
      "package:\n    name: hello\n    version: '1'\n    license: MIT\nsource:\n    type: git\n"
      "build:\n    required: true\n    per_arch:\n        amd64:\n            cmd: [make]\n"
      "            dist: hello\ninstall:\n    binary: hello\n";
  const std::vector<CommandCase> cases = {
      {"valid", {"validate", "--config", "app.yaml"}, "", 0, "configuration valid\n", ""},
      {"config required even with a system file", {"validate"}, "", 1, "", "--config is required\n"},
      {"empty config flag", {"validate", "--config="}, "", 1, "", "--config is required\n"},
      {"architectures from the system defaults", {"validate", "-config", "app.yaml"}, noArchitectures, 0,
       "configuration valid\n", ""},
      {"missing file", {"validate", "--config", "nope.yaml"}, "", 2, "",
       "panic: open nope.yaml: no such file or directory\n"},
      {"rule violated",
       {"validate", "--config", "app.yaml"},
       "package:\n    name: hello\n    version: '1'\n    license: MIT\narchitectures: [amd64]\n"
       "source:\n    type: local\n",
       2, "", "panic: source type requires build.required=true\n"},
      {"licence rejected",
       {"validate", "--config", "app.yaml"},
       "package:\n    name: hello\n    version: '1'\n    license: MIT and Apache-2.0\narchitectures: [amd64]\n",
       2, "", "panic: unexpected token: and\n"},
      {"architecture that climbs out",
       {"validate", "--config", "app.yaml"},
       "package:\n    name: hello\n    version: '1'\n    license: MIT\narchitectures: ['..']\n",
       2, "", "panic: invalid architecture name: ..\n"},
      {"summary with a line feed",
       {"validate", "--config", "app.yaml"},
       "package:\n    name: hello\n    version: '1'\n    license: MIT\n    summary: \"Hi\\n%post\"\n"
       "architectures: [amd64]\n",
       2, "", "panic: invalid package.summary: control character U+000A\n"},
      {"relative install directory",
       {"validate", "--config", "app.yaml"},
       "package:\n    name: hello\n    version: '1'\n    license: MIT\narchitectures: [amd64]\n"
       "install:\n    dest: usr/bin\n",
       2, "", "panic: invalid install.dest: usr/bin\n"},
      {"version dpkg refuses",
       {"validate", "--config", "app.yaml"},
       "package:\n    name: hello\n    version: 1.0_1\n    license: MIT\narchitectures: [amd64]\n"
       "source:\n    type: git\nbuild:\n    required: true\n    per_arch: {amd64: {cmd: [make], dist: out}}\n"
       "install:\n    binary: hello\n",
       2, "",
       "panic: invalid package.version: 1.0_1 (must start with a digit and hold only letters, digits, "
       "\".\", \"+\" and \"~\")\n"},
      {"spdx alone", {"spdx"}, "", 1, "Usage: tessaloom spdx update\n", ""},
      {"spdx Update", {"spdx", "Update"}, "", 1, "Usage: tessaloom spdx update\n", ""},
      {"spdx -h", {"spdx", "-h"}, "", 1, "Usage: tessaloom spdx update\n", ""},
      {"spdx update now", {"spdx", "update", "now"}, "", 0, "SPDX license list updated\n", ""},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten on every case, so the file a case leaves behind never reaches the next one.
    WriteFile(dir / "app.yaml", c.appYAML.empty() ? kValidApp : c.appYAML);
    RunResult r = RunTool(c.args, opts);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CommandTest, StarterConfiguration) {
  ::unlink((dir / "app.yaml").c_str());
  ASSERT_EQ(RunTool({"init"}, opts).status, 0);
  RunResult bare = RunTool({"validate", "--config", "app.yaml"}, opts);
  EXPECT_EQ(bare.status, 2);
  // The starter names no architectures. With no system file present, that is the first rule it
  // breaks.
  EXPECT_EQ(bare.err, "panic: architectures required\n");
  // No cache was made, which shows the configuration is refused before any licence list is
  // fetched.
  EXPECT_FALSE(util::FileExists(cache()));  // rejected before the lists are needed

  ASSERT_EQ(util::MkdirAll(dir / "xdg/tessaloom", 0755), std::nullopt);
  WriteFile(dir / "xdg/tessaloom/config.json", R"({"default_architectures": ["amd64"]})");
  RunResult withDefaults = RunTool({"validate", "--config", "app.yaml"}, opts);
  EXPECT_EQ(withDefaults.status, 2);
  // With default architectures supplied, the same starter gets past that rule and fails on the
  // next one, its source and build settings.
  EXPECT_EQ(withDefaults.err, "panic: source type requires build.required=true\n");
}

TEST_F(CommandTest, ValidateHelpAndBadFlag) {
  RunResult help = RunTool({"validate", "-h"}, opts);
  // -h counts as success, and its text goes to stderr, not stdout. An unknown flag, by contrast,
  // fails with status 2 and names the flag.
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "");
  EXPECT_NE(help.err.find("app config file"), std::string::npos) << help.err;
  RunResult bad = RunTool({"validate", "--bogus"}, opts);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("bogus"), std::string::npos) << bad.err;
}

TEST_F(CommandTest, ValidateDownloadsOnceThenWorksWithoutNetwork) {
  RunResult first = RunTool({"validate", "--config", "app.yaml"}, opts);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "configuration valid\n");
  // The first validation downloads both lists into the cache, byte for byte the fixtures served.
  EXPECT_EQ(ReadFile(cache() + "/licenses.json"), FixtureLicenses());
  EXPECT_EQ(ReadFile(cache() + "/exceptions.json"), FixtureExceptions());

  // No server at all any more: the cached lists are enough.
  std::string gone;
  {
    // The address is taken from a server destroyed at the end of this block, so later runs find
    // nothing listening there.
    HttpServer closed;
    gone = closed.URL("/licenses.json");
  }
  opts.env["TESSALOOM_SPDX_LICENSES_URL"] = gone;
  opts.env["TESSALOOM_SPDX_EXCEPTIONS_URL"] = gone;
  for (int i = 0; i < 2; ++i) {
    RunResult again = RunTool({"validate", "--config", "app.yaml"}, opts);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "configuration valid\n");
  }
  // Two more validations succeeded with nothing to connect to, and the old server still counts one
  // hit per list. So the cached lists were read and never fetched again.
  EXPECT_EQ(server.Hits("/licenses.json"), 1);
  EXPECT_EQ(server.Hits("/exceptions.json"), 1);

  // Updating needs the network and says so; the cache stays usable.
  RunResult update = RunTool({"spdx", "update"}, opts);
  EXPECT_EQ(update.status, 2);
  // rfind with position 0 checks only for a prefix: the message starts with the failed GET of the
  // dead address, and the rest is not fixed.
  EXPECT_EQ(update.err.rfind("panic: Get \"" + gone + "\": ", 0), 0u) << update.err;
  EXPECT_EQ(ReadFile(cache() + "/licenses.json"), FixtureLicenses());
}

TEST_F(CommandTest, UpdateFailuresKeepTheCache) {
  // The first update fills the cache, so the failures below have something they must leave
  // untouched.
  ASSERT_EQ(RunTool({"spdx", "update"}, opts).status, 0);
  // An HTML page served with status 200, as a sign-in page on a network might serve it. The status
  // alone does not get it accepted, because the body is not a JSON list.
  server.Serve("/licenses.json", "<html><body>Sign in to the network</body></html>", 200, "text/html");
  RunResult portal = RunTool({"spdx", "update"}, opts);
  EXPECT_EQ(portal.status, 2);
  EXPECT_EQ(portal.out, "");
  EXPECT_EQ(portal.err, "panic: invalid SPDX list from " + server.URL("/licenses.json") +
                            ": parse error at line 1, column 1: syntax error while parsing value - "
                            "invalid literal; last read: '<'\n");
  server.Serve("/licenses.json", "", 404);
  RunResult missing = RunTool({"spdx", "update"}, opts);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "panic: failed to fetch " + server.URL("/licenses.json") + "\n");
  // After both failed updates, the cache still holds the fixture and validation still passes from
  // it.
  EXPECT_EQ(ReadFile(cache() + "/licenses.json"), FixtureLicenses());
  EXPECT_EQ(RunTool({"validate", "--config", "app.yaml"}, opts).status, 0);
}

TEST_F(CommandTest, CacheBesideTheCurrentDirectoryWithoutHome) {
  // HOME is removed from the run's environment, and XDG_CONFIG_HOME is set but empty. The lists
  // then land in .config under the working directory.
  opts.env["HOME"] = std::nullopt;
  opts.env["XDG_CONFIG_HOME"] = "";
  RunResult r = RunTool({"spdx", "update"}, opts);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / ".config/tessaloom/spdx/licenses.json"), FixtureLicenses());
}

// Runs at once on an empty cache (parallel CI jobs sharing a home) or
// updating it together: each downloads into a file of its own and renames it
// into place, so every run succeeds and the cache holds whole lists.
TEST_F(CommandTest, ConcurrentRunsAllSucceedAndKeepTheCacheWhole) {
  // The licences are sent slowly, in 32 KiB pieces, so that the four runs are still downloading at
  // the same time.
  server.Slow("/licenses.json", FixtureLicenses(), 32 * 1024, 50);  // so that the runs overlap
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"validate", "--config", "app.yaml"}, "configuration valid\n"},
      {{"spdx", "update"}, "SPDX license list updated\n"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty cache, so every run of that case has to download.
    ASSERT_EQ(util::RemoveAll(dir / "xdg"), std::nullopt);
    std::vector<Child> runs;
    runs.reserve(4);
    // All four runs are started before any is waited on, so they run at once.
    for (int i = 0; i < 4; ++i) runs.push_back(StartTool(c.args, opts));
    for (Child& run : runs) {
      RunResult r = run.Wait();
      EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(ReadFile(cache() + "/licenses.json"), FixtureLicenses()) << c.args[0];
    EXPECT_EQ(ReadFile(cache() + "/exceptions.json"), FixtureExceptions()) << c.args[0];
    // Exactly the two lists remain, and no file left over from a run's own download sits beside
    // them.
    EXPECT_EQ(Names(cache()), (std::vector<std::string>{"exceptions.json", "licenses.json"})) << c.args[0];
  }
}

}  // namespace
}  // namespace tessaloom::testing
