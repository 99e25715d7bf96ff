// Validate: the order of its rules and their exact texts, with the published
// SPDX lists in a seeded cache; and that the lists are loaded only after the
// presence and path-name checks.
#include <gtest/gtest.h>

#include <functional>

#include "config/validate.h"
#include "license/spdx_cache.h"
#include "support/scoped_env.h"
#include "support/spdx_seed.h"
#include "support/http_server.h"
#include "util/errors.h"
#include "util/fs.h"

namespace tessaloom::config {
namespace {

// A valid configuration: git source, build required, one architecture.
AppConfig base() {
  AppConfig a;
  a.Package.Name = "hello";
  a.Package.Version = "1.0";
  a.Package.License = "MIT";
  a.Architectures = {"amd64"};
  a.Source.Type = "git";
  a.Build.Required = true;
  a.Build.PerArch["amd64"] = BuildArch{{"make"}, "out"};
  return a;
}

// "" when Validate returns, else the fatal error's text.
std::string outcome(const AppConfig& app) {
  try {
    Validate(app, license::LoadSPDXList);
    return "";
  } catch (const util::Fatal& e) {
    return e.what();
  }
}

struct RuleCase {
  std::string name;
  std::function<void(AppConfig&)> change;
  std::string want;
};

void binarySource(AppConfig& a) {
  a.Source.Type = "binary";
  a.Source.Binaries["amd64"] = ArchBinarySource{"https://example.com/hello", "abc"};
  a.Build.Required = false;
}

TEST(Validate, RuleOrderTable) {
  testing::TempDir home;
  testing::SeedCache(home.path());
  testing::ScopedEnv env;
  env.Set("XDG_CONFIG_HOME", home.path());

  const std::vector<RuleCase> cases = {
      {"valid", [](AppConfig&) {}, ""},
      {"only a name", [](AppConfig& a) { a.Package.Version = ""; a.Architectures.clear(); a.Package.License = ""; },
       "package.name and package.version required"},
      {"no name", [](AppConfig& a) { a.Package.Name = ""; }, "package.name and package.version required"},
      {"no architectures", [](AppConfig& a) { a.Architectures.clear(); }, "architectures required"},
      {"no licence", [](AppConfig& a) { a.Package.License = ""; }, "package.license required"},
      {"licence of spaces", [](AppConfig& a) { a.Package.License = "   "; }, "empty license expression"},
      {"lower-case operator", [](AppConfig& a) { a.Package.License = "MIT and Apache-2.0"; },
       "unexpected token: and"},
      {"licence with exception", [](AppConfig& a) { a.Package.License = "GPL-2.0-only WITH Classpath-exception-2.0"; },
       ""},
      {"binary without binaries, build required",
       [](AppConfig& a) { a.Source.Type = "binary"; }, "binary source requires source.binaries"},
      {"binary without binaries, bad licence",
       [](AppConfig& a) { a.Source.Type = "binary"; a.Build.Required = false; a.Package.License = "nope"; },
       "binary source requires source.binaries"},
      {"binary requesting a build", [](AppConfig& a) { binarySource(a); a.Build.Required = true; },
       "binary source cannot be used with build.required=true"},
      {"binary, no build entries", [](AppConfig& a) { binarySource(a); a.Build.PerArch.clear(); }, ""},
      {"binary, bad licence", [](AppConfig& a) { binarySource(a); a.Package.License = "mit"; },
       "unknown SPDX license: mit"},
      {"local without build", [](AppConfig& a) { a.Source.Type = "local"; a.Build.Required = false; },
       "source type requires build.required=true"},
      {"Binary is no binary type", [](AppConfig& a) { binarySource(a); a.Source.Type = "Binary"; },
       "source type requires build.required=true"},
      {"no per_arch", [](AppConfig& a) { a.Build.PerArch.clear(); },
       "build.per_arch required when build.required=true"},
      {"second architecture missing", [](AppConfig& a) { a.Architectures = {"amd64", "arm64"}; },
       "missing build.per_arch.arm64"},
      {"empty cmd before empty dist", [](AppConfig& a) { a.Build.PerArch["amd64"] = BuildArch{}; },
       "build.per_arch.amd64.cmd required"},
      {"empty dist", [](AppConfig& a) { a.Build.PerArch["amd64"].Dist = ""; }, "build.per_arch.amd64.dist required"},
      {"second architecture without dist",
       [](AppConfig& a) { a.Architectures = {"amd64", "arm64"}; a.Build.PerArch["arm64"] = BuildArch{{"make"}, ""}; },
       "build.per_arch.arm64.dist required"},
      {"one empty command word passes", [](AppConfig& a) { a.Build.PerArch["amd64"].Cmd = {""}; }, ""},
      {"bad licence before missing entry",
       [](AppConfig& a) { a.Package.License = "Foo"; a.Architectures = {"amd64", "arm64"}; },
       "unknown SPDX license: Foo"},
      {"unknown source type with complete build", [](AppConfig& a) { a.Source.Type = "svn"; }, ""},
      {"duplicate architectures", [](AppConfig& a) { a.Architectures = {"amd64", "amd64"}; }, ""},
      {"unlisted entries ignored", [](AppConfig& a) { a.Build.PerArch["x"] = BuildArch{}; }, ""},
      // Names that become directories must be one path element.
      {"architecture ..", [](AppConfig& a) { a.Architectures = {"amd64", ".."}; }, "invalid architecture name: .."},
      {"architecture .", [](AppConfig& a) { a.Architectures = {"."}; }, "invalid architecture name: ."},
      {"architecture empty", [](AppConfig& a) { a.Architectures = {""}; }, "invalid architecture name: "},
      {"architecture with slash", [](AppConfig& a) { a.Architectures = {"../.."}; },
       "invalid architecture name: ../.."},
      {"binaries key", [](AppConfig& a) { binarySource(a); a.Source.Binaries["x/y"] = {}; },
       "invalid architecture name: x/y"},
      {"package name", [](AppConfig& a) { a.Package.Name = "../hello"; }, "invalid package.name: ../hello"},
      {"package name ..", [](AppConfig& a) { a.Package.Name = ".."; }, "invalid package.name: .."},
      {"presence before names", [](AppConfig& a) { a.Architectures = {".."}; a.Package.License = ""; },
       "package.license required"},
      {"names before licence", [](AppConfig& a) { a.Package.Name = "a/b"; a.Package.License = "nope"; },
       "invalid package.name: a/b"},
      {"dots inside names are fine", [](AppConfig& a) { a.Package.Name = "..hello.."; }, ""},
  };
  for (const RuleCase& c : cases) {
    AppConfig app = base();
    c.change(app);
    EXPECT_EQ(outcome(app), c.want) << c.name;
  }
}

TEST(Validate, ListsAreLoadedOnlyAfterPresenceAndNameChecks) {
  testing::TempDir home;
  testing::HttpServer server;
  testing::ScopedEnv env;
  env.Set("XDG_CONFIG_HOME", home.path());
  env.Set("TESSALOOM_SPDX_LICENSES_URL", server.URL("/licenses.json"));
  env.Set("TESSALOOM_SPDX_EXCEPTIONS_URL", server.URL("/exceptions.json"));
  server.Serve("/licenses.json", "", 404);

  AppConfig noLicence = base();
  noLicence.Package.License = "";
  EXPECT_EQ(outcome(noLicence), "package.license required");
  AppConfig badArch = base();
  badArch.Architectures = {".."};
  EXPECT_EQ(outcome(badArch), "invalid architecture name: ..");
  EXPECT_EQ(server.Hits("/licenses.json"), 0);
  EXPECT_FALSE(util::FileExists(home / "tessaloom"));

  // A list that cannot be fetched is reported before any source problem.
  AppConfig binary = base();
  binary.Source.Type = "binary";
  EXPECT_EQ(outcome(binary), "failed to fetch " + server.URL("/licenses.json"));

  // An empty licence list makes every licence unknown.
  server.Serve("/licenses.json", R"({"licenses":[]})");
  server.Serve("/exceptions.json", R"({"exceptions":[]})");
  EXPECT_EQ(outcome(base()), "unknown SPDX license: MIT");
}

}  // namespace
}  // namespace tessaloom::config
