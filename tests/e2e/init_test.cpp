// init through the real binary: the golden starter files, the refusals, the
// system configuration's place, and exclusive creation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "support/run_binary.h"
#include "support/spdx_seed.h"
#include "support/temp_dir.h"
#include "util/fs.h"

namespace tessaloom::testing {
namespace {

std::string golden(const std::string& name) { return SourceDir() + "/tests/golden/init/" + name; }

// Compares a written file with its golden copy byte for byte; UPDATE_GOLDEN=1
// rewrites the golden copy instead.
void expectGolden(const std::string& written, const std::string& name) {
  std::string got = ReadFile(written);
  if (const char* u = std::getenv("UPDATE_GOLDEN"); u && std::string(u) == "1") {
    WriteFile(golden(name), got);
    return;
  }
  EXPECT_EQ(got, ReadFile(golden(name))) << "differs from tests/golden/init/" << name;
}

class InitTest : public ::testing::Test {
 protected:
  void SetUp() override { ::umask(022); }
  RunResult init(std::vector<std::string> args, RunOptions opts = {}) {
    args.insert(args.begin(), "init");
    if (opts.cwd.empty()) opts.cwd = dir.path();
    return RunTool(args, opts);
  }
  void systemConfig(const std::string& json) { WriteFile(dir / "home/.config/tessaloom/config.json", json); }
  TempDir dir;
};

TEST_F(InitTest, StarterYAML) {
  RunResult r = init({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "created app.yaml\n");
  EXPECT_EQ(r.err, "");
  expectGolden(dir / "app.yaml", "app.yaml");
  EXPECT_EQ(ModeOf(dir / "app.yaml"), 0644);

  // A second run refuses and leaves the file alone.
  WriteFile(dir / "app.yaml", "mine\n", 0600);
  r = init({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "app config already exists: app.yaml\n");
  EXPECT_EQ(ReadFile(dir / "app.yaml"), "mine\n");
  EXPECT_EQ(ModeOf(dir / "app.yaml"), 0600);
}

// --json writes app.json unless a system configuration names the file; a
// name it gives is used whatever the form.
TEST_F(InitTest, StarterJSON) {
  struct Case {
    std::string systemConfig;  // none when empty
    std::string name;
  };
  const Case cases[] = {
      {"", "app.json"},
      {R"({"output_dir": "output"})", "app.json"},
      {R"({"app_config": {}})", "app.json"},
      {R"({"app_config": {"filename": ""}})", "app.json"},
      {R"({"app_config": {"filename": "app.yaml"}})", "app.yaml"},
      {R"({"app_config": {"filename": "my.conf"}})", "my.conf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systemConfig);
    util::RemoveAll(dir / "home");
    if (!c.systemConfig.empty()) systemConfig(c.systemConfig);
    RunResult r = init({"--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "created " + c.name + "\n");
    EXPECT_EQ(r.err, "");
    expectGolden(dir / c.name, "app.json");
    std::vector<std::string> written = Names(dir.path());
    std::erase(written, "home");
    EXPECT_EQ(written, std::vector<std::string>{c.name});
    util::RemoveAll(dir / c.name);
  }
}

// The JSON starter is read back as what it holds: validate finds in it what
// it finds in the YAML starter.
TEST_F(InitTest, JSONStarterReadsBackLikeTheYAMLOne) {
  SeedCache(dir / "xdg");
  ASSERT_EQ(init({"--json"}).status, 0);
  ASSERT_EQ(init({}).status, 0);
  RunResult json = RunTool({"validate", "--config", "app.json"}, {.cwd = dir.path()});
  RunResult yaml = RunTool({"validate", "--config", "app.yaml"}, {.cwd = dir.path()});
  EXPECT_EQ(json.err, "panic: architectures required\n");
  EXPECT_EQ(json.err, yaml.err);
  EXPECT_EQ(json.status, yaml.status);
}

TEST_F(InitTest, DirectoryRefuses) {
  ASSERT_EQ(::mkdir((dir / "app.yaml").c_str(), 0755), 0);
  RunResult r = init({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "app config already exists: app.yaml\n");
}

// The name is taken although the existence test sees nothing there (a link
// to a missing file stands for a file made between the test and the
// write): the exclusive creation refuses and nothing is written anywhere.
TEST_F(InitTest, NameTakenAfterExistenceTest) {
  ASSERT_EQ(::symlink("elsewhere.yaml", (dir / "app.yaml").c_str()), 0);
  RunResult r = init({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "app config already exists: app.yaml\n");
  EXPECT_FALSE(util::FileExists(dir / "elsewhere.yaml"));

  ASSERT_EQ(::mkdir((dir / "home").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "home/.config").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "home/.config/tessaloom").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("../../../stolen.json", (dir / "home/.config/tessaloom/config.json").c_str()), 0);
  r = init({"--system"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "system config already exists: " + dir / "home/.config/tessaloom/config.json" + "\n");
  EXPECT_FALSE(util::FileExists(dir / "stolen.json"));
}

// A write that fails (the file size limit stands in for a full disk) leaves
// no file, whole or half, and no temporary file. Killed by the limit's signal
// in the middle of the write, the run leaves no file under the name either,
// so the next run is not refused.
TEST_F(InitTest, FailedWriteLeavesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string path;  // relative to dir
    bool killed;
  };
  const Case cases[] = {
      {{}, "app.yaml", false},
      {{"--json"}, "app.json", false},
      {{"--system"}, "home/.config/tessaloom/config.json", false},
      {{}, "app.yaml", true},
      {{"--system"}, "home/.config/tessaloom/config.json", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.killed ? " killed" : ""));
    std::string script = c.killed ? "" : "trap '' XFSZ && ";
    std::vector<std::string> args{"-c", script + "ulimit -f 0 && exec \"$0\" \"$@\"", ToolPath(), "init"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunProgram("sh", args, {dir.path(), {}, ""});
    const std::string shown = c.path[0] == 'h' ? dir / c.path : c.path;
    if (c.killed) {
      EXPECT_EQ(r.status, 128 + SIGXFSZ);
      EXPECT_FALSE(util::FileExists(dir / c.path));
      EXPECT_EQ(init(c.args).out, "created " + shown + "\n");
      util::RemoveAll(dir / c.path);
      continue;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "panic: write " + shown + ": file too large\n");
    EXPECT_EQ(Names(util::Dir(dir / c.path)), std::vector<std::string>{});
  }
}

TEST_F(InitTest, SystemConfigChoosesName) {
  systemConfig(R"({"app_config": {"filename": "my.yaml"}})");
  RunResult r = init({});
  EXPECT_EQ(r.out, "created my.yaml\n");
  EXPECT_TRUE(util::FileExists(dir / "my.yaml"));

  systemConfig(R"({"app_config": {"filename": "conf/app.yaml"}})");
  r = init({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "panic: open conf/app.yaml: no such file or directory\n");
  EXPECT_FALSE(util::FileExists(dir / "conf"));
}

TEST_F(InitTest, SystemDefaultsReachStarter) {
  systemConfig(R"({"output_dir": "out", "default_architectures": ["amd64", "arm64"],
                   "maintainer": {"Name": "Sys", "Email": "sys@example.org"}})");
  RunResult r = init({});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text = ReadFile(dir / "app.yaml");
  EXPECT_EQ(text.rfind("output: out\n", 0), 0u);
  EXPECT_NE(text.find("\narchitectures:\n    - amd64\n    - arm64\nsource:\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    name: Your Name\n    email: you@example.com\n"), std::string::npos);
}

TEST_F(InitTest, BrokenSystemConfigIsIgnored) {
  systemConfig("{not json");
  RunResult r = init({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  expectGolden(dir / "app.yaml", "app.yaml");
}

TEST_F(InitTest, SystemConfigUnderHome) {
  RunResult r = init({"--system", "--json"});
  const std::string path = dir / "home/.config/tessaloom/config.json";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "created " + path + "\n");
  expectGolden(path, "config.json");
  EXPECT_EQ(ModeOf(path), 0644);
  EXPECT_EQ(ModeOf(dir / "home/.config"), 0755);
  EXPECT_EQ(ModeOf(dir / "home/.config/tessaloom"), 0755);
  EXPECT_FALSE(util::FileExists(dir / "app.yaml"));
  EXPECT_FALSE(util::FileExists(dir / "xdg"));

  // Now that one exists, the next run refuses.
  r = init({"--system"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "system config already exists: " + path + "\n");
}

TEST_F(InitTest, SystemConfigPaths) {
  // An existing configuration under XDG_CONFIG_HOME is the one refused.
  WriteFile(dir / "xdg/tessaloom/config.json", "{}");
  RunResult r = init({"--system"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "system config already exists: " + dir / "xdg/tessaloom/config.json" + "\n");

  // HOME ending in a slash shows in the path as written.
  util::RemoveAll(dir / "xdg");
  r = init({"--system"}, {.env = {{"HOME", dir / "h/"}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "created " + dir.path() + "/h//.config/tessaloom/config.json\n");
  expectGolden(dir / "h/.config/tessaloom/config.json", "config.json");
}

}  // namespace
}  // namespace tessaloom::testing
