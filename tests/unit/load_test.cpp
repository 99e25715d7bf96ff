// Finding and loading the configuration files, and the merge of the system
// defaults into an app configuration.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "cli/config_path.h"
#include "config/load.h"
#include "config/merge.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "util/errors.h"
#include "util/fs.h"

namespace tessaloom::config {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Sets HOME and XDG_CONFIG_HOME for one test and restores them afterwards.
struct EnvGuard : testing::ScopedEnv {
  // Each argument goes straight to ScopedEnv::Set; the search cases treat nullopt and "" as two
  // different situations, so the two are never merged here.
  EnvGuard(std::optional<std::string> home, std::optional<std::string> xdg) {
    Set("HOME", std::move(home));
    Set("XDG_CONFIG_HOME", std::move(xdg));
  }
};

TEST(SystemConfigSearchTest, Order) {
  TempDir t;
  const std::string xdgFile = t / "xdg/tessaloom/config.json";
  const std::string homeFile = t / "home/.config/tessaloom/config.json";
  // One row of the search: which of the two candidate files exist, what HOME and XDG_CONFIG_HOME
  // hold, and the path the search must return, or "" when it should find nothing.
  struct SearchCase {
    bool xdgExists, homeExists;
    std::optional<std::string> home, xdg;
    std::string want;
  };
  // Row by row: the XDG file wins when both exist, and either file alone is found; an unset or
  // empty XDG_CONFIG_HOME falls back to HOME; an empty HOME with no XDG value finds nothing; a
  // trailing "/" or "//./" in either variable still yields the same plain path.
  const SearchCase cases[] = {
      {true, true, t / "home", t / "xdg", xdgFile},
      {false, true, t / "home", t / "xdg", homeFile},
      {true, false, t / "home", t / "xdg", xdgFile},
      {false, false, t / "home", t / "xdg", ""},
      {true, true, t / "home", std::nullopt, homeFile},
      {true, true, t / "home", "", homeFile},
      {true, true, "", std::nullopt, ""},
      {true, true, std::nullopt, t / "xdg/", xdgFile},
      {true, true, t / "home//./", std::nullopt, homeFile},
  };
  for (const auto& c : cases) {
    // Both trees are removed before each row, so a file written for an earlier row cannot be found
    // by this one.
    util::RemoveAll(t / "xdg");
    util::RemoveAll(t / "home");
    if (c.xdgExists) WriteFile(xdgFile, "{}");
    if (c.homeExists) WriteFile(homeFile, "{}");
    // The guard lives inside the loop, so each row's variables are restored before the next row
    // sets its own.
    EnvGuard env(c.home, c.xdg);
    EXPECT_EQ(cli::resolveSystemConfigPath(), c.want) << c.home.value_or("-") << " " << c.xdg.value_or("-");
  }
}

TEST(SystemConfigSearchTest, RelativeXDGAndDirectories) {
  TempDir t;
  ASSERT_EQ(::mkdir((t / "cfg").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((t / "cfg/tessaloom").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((t / "cfg/tessaloom/config.json").c_str(), 0755), 0);
  // There is no x under t, so a lookup through the file system could not pass x/..; the expected
  // path shows that "." and ".." are folded as text.
  EnvGuard env(std::nullopt, t.path() + "/./x/../cfg/");
  // A directory counts as found, cannot be read, and leaves the defaults.
  EXPECT_EQ(cli::resolveSystemConfigPath(), t / "cfg/tessaloom/config.json");
  // LoadSystemConfig reports a failure in the second member and still returns a configuration,
  // here the untouched defaults.
  auto [c, err] = LoadSystemConfig(t / "cfg/tessaloom/config.json");
  EXPECT_EQ(c, SystemConfig{});
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "read " + t / "cfg/tessaloom/config.json" + ": is a directory");
}

TEST(LoadSystemConfigTest, Outcomes) {
  TempDir t;
  // partial.json gives output_dir the wrong type next to a valid app_config, so the load keeps the
  // valid field, keeps the default for the bad one, and still reports an error.
  WriteFile(t / "partial.json", R"({"output_dir": 5, "app_config": {"filename": "x.yaml"}})");
  WriteFile(t / "broken.json", "output_dir: x");
  WriteFile(t / "good.json", R"({"output_dir": "o", "default_architectures": ["a"]})");
  // Neither an empty path nor a missing file counts as an error; both return the defaults.
  auto [none, noneErr] = LoadSystemConfig("");
  EXPECT_EQ(none, SystemConfig{});
  EXPECT_FALSE(noneErr);
  auto [missing, missingErr] = LoadSystemConfig(t / "missing.json");
  EXPECT_EQ(missing, SystemConfig{});
  EXPECT_FALSE(missingErr);
  auto [partial, partialErr] = LoadSystemConfig(t / "partial.json");
  // "output" is the default OutputDir; the number in the file was not taken.
  EXPECT_EQ(partial.OutputDir, "output");
  EXPECT_EQ(partial.AppConfig.Filename, "x.yaml");
  EXPECT_TRUE(partialErr);
  auto [broken, brokenErr] = LoadSystemConfig(t / "broken.json");
  EXPECT_EQ(broken, SystemConfig{});
  EXPECT_TRUE(brokenErr);
  auto [good, goodErr] = LoadSystemConfig(t / "good.json");
  EXPECT_FALSE(goodErr);
  EXPECT_EQ(good.OutputDir, "o");
  EXPECT_EQ(good.DefaultArchitectures, std::vector<std::string>{"a"});
  // good.json has no app_config, so the filename keeps its default.
  EXPECT_EQ(good.AppConfig.Filename, "app.yaml");
  // Over another base, what the file leaves out keeps the base's value.
  SystemConfig base;
  // The base differs from the defaults in two fields, so each check below shows whether a field
  // came from the file or from the base.
  base.AppConfig.Filename.clear();
  base.OutputDir = "base";
  EXPECT_EQ(LoadSystemConfig(t / "good.json", base).first.AppConfig.Filename, "");
  EXPECT_EQ(LoadSystemConfig(t / "good.json", base).first.OutputDir, "o");
  EXPECT_EQ(LoadSystemConfig(t / "partial.json", base).first.AppConfig.Filename, "x.yaml");
  // With no file, the base comes back whole, not the defaults.
  EXPECT_EQ(LoadSystemConfig(t / "missing.json", base).first, base);
}

TEST(LoadAppConfigTest, FormByExtension) {
  TempDir t;
  // The two bodies use different keys, so the value read back shows which reader the name
  // selected.
  const std::string json = R"({"OutputDir": "j"})";
  const std::string yaml = "output: y\n";
  ::mkdir((t / "dir.json").c_str(), 0755);
  // Only a lowercase ".json" ending selects JSON, even as the whole name; upper case, other
  // endings, no ending, ".json" on a directory earlier in the path and ".json" followed by another
  // ending all read as YAML.
  const std::pair<std::string, std::string> cases[] = {
      {"app.json", "j"},  {".json", "j"},       {"app.yaml", "y"}, {"app.JSON", "y"},
      {"app.yml", "y"},   {"app", "y"},         {"dir.json/app", "y"}, {"app.json.yaml", "y"},
  };
  for (const auto& [name, want] : cases) {
    // For "dir.json/app" the file goes inside the directory made above.
    WriteFile(t / name, want == "j" ? json : yaml);
    EXPECT_EQ(LoadAppConfig(t / name).config.OutputDir, want) << name;
  }
}

TEST(LoadAppConfigTest, FatalErrors) {
  TempDir t;
  // One value that is not a boolean and one number where text is wanted; both must stop loading
  // with a util::Fatal that names the line or the field.
  WriteFile(t / "bad.yaml", "package:\n  gui: maybe\n");
  WriteFile(t / "bad.json", "{\"Package\": {\"Version\": 1.1}}");
  const std::pair<std::string, std::string> cases[] = {
      {t / "missing.yaml", "open " + t / "missing.yaml" + ": no such file or directory"},
      {t.path(), "read " + t.path() + ": is a directory"},
      {t / "bad.yaml", "yaml: line 2: cannot read \"maybe\" as the boolean of \"gui\""},
      {t / "bad.json", "json: cannot read a number as the text of Package.Version"},
  };
  for (const auto& [path, message] : cases) {
    // LoadAppConfig reports these failures only by throwing, so a normal return fails the row.
    try {
      LoadAppConfig(path);
      ADD_FAILURE() << path << " loaded";
    } catch (const util::Fatal& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// Both files are read only when they are regular and at most kMaxConfigBytes
// long; what is refused is refused at once, by name.
TEST(LoadConfigFilesTest, OnlySmallRegularFiles) {
  TempDir t;
  // A FIFO and the links to /dev/zero are not regular files; opening a FIFO with no writer blocks
  // and /dev/zero never ends, so these must be refused before any read.
  ASSERT_EQ(::mkfifo((t / "fifo.yaml").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (t / "zero.yaml").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (t / "zero.json").c_str()), 0);
  ASSERT_EQ(::symlink("fifo.yaml", (t / "fifo.json").c_str()), 0);
  // Each big file holds a valid body plus kMaxConfigBytes of padding, so it exceeds the limit by
  // the body's length.
  WriteFile(t / "big.yaml", "output: x\n" + std::string(kMaxConfigBytes, '#'));
  WriteFile(t / "big.json", "{\"output_dir\": \"x\"}" + std::string(kMaxConfigBytes, ' '));
  // The limit itself is allowed: a comment fills the file up to it.
  WriteFile(t / "full.yaml", "output: x\n#" + std::string(kMaxConfigBytes - 11, 'x'));
  ASSERT_EQ(LoadAppConfig(t / "full.yaml").config.OutputDir, "x");

  const std::pair<std::string, std::string> cases[] = {
      {t / "fifo.yaml", "read " + t / "fifo.yaml" + ": not a regular file"},
      {t / "fifo.json", "read " + t / "fifo.json" + ": not a regular file"},
      {t / "zero.yaml", "read " + t / "zero.yaml" + ": not a regular file"},
      {t / "zero.json", "read " + t / "zero.json" + ": not a regular file"},
      {t / "big.yaml", "read " + t / "big.yaml" + ": larger than 4 MiB"},
      {t / "big.json", "read " + t / "big.json" + ": larger than 4 MiB"},
  };
  for (const auto& [path, message] : cases) {
    try {
      LoadAppConfig(path);
      ADD_FAILURE() << path << " loaded";
    } catch (const util::Fatal& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    // The system configuration keeps its defaults and reports the same.
    if (path.ends_with(".json")) {
      auto [c, err] = LoadSystemConfig(path);
      EXPECT_EQ(c, SystemConfig{}) << path;
      EXPECT_EQ(err, message);
    }
  }
}

TEST(ApplySystemDefaultsTest, Merge) {
  SystemConfig sys;
  sys.OutputDir = "sys-out";
  sys.DefaultArchitectures = {"amd64", "arm64"};
  sys.Maintainer = {"Sys Name", "sys@example.org"};
  sys.AppConfig.Filename = "other.yaml";
  sys.Strict = true;

  AppConfig empty;
  // Into a default-constructed AppConfig the merge copies OutputDir, the architectures and the
  // maintainer from sys.
  ApplySystemDefaults(empty, sys);
  EXPECT_EQ(empty.OutputDir, "sys-out");
  EXPECT_EQ(empty.Architectures, (std::vector<std::string>{"amd64", "arm64"}));
  EXPECT_EQ(empty.Maintainer, sys.Maintainer);
  // Changing sys afterwards leaves the merged list as it was, so the merge copied the list.
  sys.DefaultArchitectures[0] = "changed";
  EXPECT_EQ(empty.Architectures[0], "amd64");

  // set already holds an OutputDir, even a single blank, its own architectures and a maintainer
  // name; only the empty email gets filled. sys.Strict and sys.AppConfig.Filename leave the app
  // configuration unchanged.
  AppConfig set = DefaultAppConfig();
  set.OutputDir = " ";
  set.Architectures = {"arm64"};
  set.Maintainer.Email = "";
  AppConfig want = set;
  want.Maintainer.Email = "sys@example.org";
  ApplySystemDefaults(set, sys);
  EXPECT_EQ(set, want);

  AppConfig blank;
  SystemConfig emptySys;
  // SystemConfig's default OutputDir is "output", as the partial case shows, so it is cleared
  // here; with that, merging into an empty AppConfig changes nothing.
  emptySys.OutputDir = "";
  ApplySystemDefaults(blank, emptySys);
  EXPECT_EQ(blank, AppConfig{});
}

TEST(DefaultAppConfigTest, StarterValues) {
  AppConfig c = DefaultAppConfig();
  EXPECT_EQ(c.Package, (AppPackage{"my-app", "0.1.0", "My application", "Describe your application",
                                   "GPL-3.0-only", "", true}));
  EXPECT_EQ(c.Maintainer, (AppMaintainer{"Your Name", "you@example.com"}));
  // These start out empty, so ApplySystemDefaults can fill them in.
  EXPECT_TRUE(c.OutputDir.empty());
  EXPECT_TRUE(c.Architectures.empty());
  EXPECT_EQ(c.Source, AppSource{"local"});
  EXPECT_EQ(c.Build, AppBuild{});
  EXPECT_EQ(c.Install, (AppInstall{"my-app", "/usr/bin", ""}));
  EXPECT_EQ(c.Desktop, (AppDesktop{true, {"Utility"}, false}));
  EXPECT_TRUE(c.Flatpak.FinishArgs.empty());
}

}  // namespace
}  // namespace tessaloom::config
