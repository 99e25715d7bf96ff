// The checked-in JSON Schemas under a real validator (python3-jsonschema,
// through tests/tools/check-config-schema): they are valid schemas, they take
// the configurations the project ships and the tool accepts, and they refuse
// wrong types and what validation refuses in every case.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "config/json_form.h"
#include "config/yaml_writer.h"
#include "support/packaging_cases.h"
#include "support/run_binary.h"
#include "support/spdx_seed.h"
#include "support/temp_dir.h"
#include "util/fs.h"

namespace tessaloom::testing {
namespace {

std::string schema(const std::string& name) { return SourceDir() + "/schema/" + name; }

// The validator's report on files against the schema (status 0: all valid).
RunResult check(const std::string& schemaName, const std::vector<std::string>& files) {
  std::vector<std::string> args = {SourceDir() + "/tests/tools/check-config-schema", schema(schemaName)};
  args.insert(args.end(), files.begin(), files.end());
  return RunProgram("/usr/bin/python3", args);
}

// The starters, the examples and the repository's own app.yaml (the one that
// packages the tool): the schemas take them all, and the tool takes every
// app.yaml but the starter, which names no architectures.
TEST(SchemaValidatorTest, ShippedFilesValidate) {
  std::vector<std::string> yaml = {SourceDir() + "/app.yaml"};
  for (const auto& e : std::filesystem::directory_iterator(SourceDir() + "/examples")) {
    if (std::filesystem::exists(e.path() / "app.yaml")) yaml.push_back((e.path() / "app.yaml").string());
  }
  ASSERT_GE(yaml.size(), 2u);
  TempDir dir;
  SeedCache(dir / "xdg");
  for (const std::string& file : yaml) {
    RunResult tool = RunTool({"validate", "--config", file}, {.cwd = dir.path()});
    EXPECT_EQ(tool.out, "configuration valid\n") << file << "\n" << tool.err;
    EXPECT_EQ(tool.err, "") << file;
  }
  yaml.push_back(SourceDir() + "/tests/golden/init/app.yaml");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"app.schema.json", yaml},
      {"app.json.schema.json", {SourceDir() + "/tests/golden/init/app.json"}},
      {"system.schema.json", {SourceDir() + "/tests/golden/init/config.json"}},
  };
  for (const auto& [name, files] : cases) {
    RunResult r = check(name, files);
    EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, "") << name;
  }
}

// The packaging tests' configurations, every field of them used, as the
// tool writes them in either form.
TEST(SchemaValidatorTest, PackagingCasesValidateInBothForms) {
  TempDir dir;
  std::vector<std::string> yaml, json;
  for (const PackagingCase& c : PackagingCases()) {
    util::Result<std::string> text = config::EncodeAppYAML(c.app);
    ASSERT_TRUE(text.ok()) << c.name;
    WriteFile(dir / (c.name + ".yaml"), text.value());
    WriteFile(dir / (c.name + ".json"), config::EncodeAppJSON(c.app));
    yaml.push_back(dir / (c.name + ".yaml"));
    json.push_back(dir / (c.name + ".json"));
  }
  RunResult r = check("app.schema.json", yaml);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  r = check("app.json.schema.json", json);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

const char kRest[] =
    "install: {binary: hello}\n"
    "source: {type: local}\n"
    "build: {required: true, per_arch: {amd64: {cmd: [make], dist: hello}}}\n";

struct Case {
  std::string name;
  std::string file;  // app.yaml or app.json
  std::string text;
  bool toolAccepts;
  std::string fault;  // in the validator's report; empty: the schema takes it
};

// Each configuration goes to both `tessaloom validate` (with a system
// configuration giving default architectures) and the validator. Only unknown
// keys and unknown source types pass validate and not the schema: the tool
// warns of the first and refuses the second when it fetches.
TEST(SchemaValidatorTest, SchemaAgreesWithValidate) {
  const std::string pkg = "package: {name: hello, version: 1.0.0, license: MIT}\narchitectures: [amd64]\n";
  const std::vector<Case> cases = {
      {"as written by hand", "app.yaml", pkg + kRest, true, ""},
      {"YAML numbers and boolean words",
       "app.yaml",
       "package: {name: hello, version: 1.0, license: MIT, gui: yes, summary: 42}\narchitectures: [amd64]\n"
       "install: {binary: hello, icon: hello.png}\nsource: {type: local}\n"
       "build: {required: 'On', per_arch: {amd64: {cmd: [make, 2], dist: hello}}}\n",
       true, ""},
      {"nulls", "app.yaml",
       pkg + kRest + "maintainer: ~\ndesktop: {enabled: ~, categories: ~}\nflatpak: {finish_args: [~]}\noutput: ~\n", true,
       ""},
      {"architectures from the system configuration", "app.yaml",
       "package: {name: hello, version: '1', license: MIT}\n" + std::string(kRest), true, ""},
      {"binary source", "app.yaml",
       pkg + "install: {binary: hello}\nsource: {type: binary, binaries: {amd64: {url: 'https://x/y', sha256: ~}}}\n"
             "build: {required: no}\n",
       true, ""},
      {"JSON with nulls", "app.json",
       R"({"Package": {"Name": "hello", "Version": "1.0.0", "License": "MIT", "Homepage": null},
           "Architectures": ["amd64"], "Install": {"Binary": "hello"}, "Source": {"Type": "git", "Binaries": null},
           "Build": {"Required": true, "PerArch": {"amd64": {"Cmd": ["make"], "Dist": "hello"}}}, "Flatpak": null})",
       true, ""},

      {"a list where a text goes", "app.yaml", pkg + kRest + "output: [a]\n", false, "is not of type"},
      {"a text where a list goes", "app.yaml",
       "package: {name: hello, version: 1.0.0, license: MIT}\narchitectures: amd64\n" + std::string(kRest), false,
       "is not of type"},
      {"a boolean word in JSON", "app.json",
       R"({"Package": {"Name": "hello", "Version": "1.0.0", "License": "MIT", "GUI": "yes"}, "Install": {"Binary": "x"}})",
       false, "is not of type"},
      {"a boolean that is no word", "app.yaml", pkg + kRest + "desktop: {terminal: maybe}\n", false,
       "is not valid under any of the given schemas"},
      {"no licence", "app.yaml",
       "package: {name: hello, version: 1.0.0}\narchitectures: [amd64]\n" + std::string(kRest), false,
       "'license' is a required property"},
      {"no install", "app.yaml", pkg + "source: {type: binary, binaries: {amd64: {url: u}}}\n", false,
       "'install' is a required property"},
      {"binary source without binaries", "app.yaml", pkg + "install: {binary: hello}\nsource: {type: binary}\n", false,
       "'binaries' is a required property"},
      {"binary source with empty binaries", "app.yaml",
       pkg + "install: {binary: hello}\nsource: {type: binary, binaries: {}}\n", false, "at /source/binaries:"},
      {"a build without per_arch", "app.yaml",
       pkg + "install: {binary: hello}\nsource: {type: local}\nbuild: {required: yes}\n", false,
       "'per_arch' is a required property"},
      {"a binary source built", "app.yaml",
       pkg + "install: {binary: hello}\nsource: {type: binary, binaries: {amd64: {url: u}}}\n"
             "build: {required: true, per_arch: {amd64: {cmd: [make], dist: hello}}}\n",
       false, "should not be valid"},
      {"an unknown key", "app.yaml", pkg + kRest + "licence: MIT\n", true, "Additional properties are not allowed"},
      {"an unknown source type", "app.yaml",
       pkg + "install: {binary: hello}\nsource: {type: svn}\n"
             "build: {required: true, per_arch: {amd64: {cmd: [make], dist: hello}}}\n",
       true, "'svn' is not one of"},
  };
  TempDir dir;
  SeedCache(dir / "xdg");
  WriteFile(dir / "xdg/tessaloom/config.json", R"({"default_architectures": ["amd64"]})");
  for (const Case& c : cases) {
    std::remove((dir / "app.yaml").c_str());
    std::remove((dir / "app.json").c_str());
    WriteFile(dir / c.file, c.text);
    RunResult tool = RunTool({"validate", "--config", c.file}, {.cwd = dir.path()});
    EXPECT_EQ(tool.status == 0, c.toolAccepts) << c.name << "\n" << tool.out << tool.err;
    RunResult r = check(c.file == "app.json" ? "app.json.schema.json" : "app.schema.json", {dir / c.file});
    if (c.fault.empty()) {
      EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
    } else {
      EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
      EXPECT_NE(r.out.find(c.fault), std::string::npos) << c.name << "\n" << r.out;
    }
  }
}

// The manual page's example is a configuration both take.
TEST(SchemaValidatorTest, ManualExampleValidates) {
  const std::string page = ReadFile(SourceDir() + "/doc/tessaloom-config.5.scd.in");
  const size_t start = page.find("```\n");
  ASSERT_NE(start, std::string::npos);
  const size_t end = page.find("```\n", start + 4);
  ASSERT_NE(end, std::string::npos);
  TempDir dir;
  SeedCache(dir / "xdg");
  WriteFile(dir / "app.yaml", page.substr(start + 4, end - start - 4));
  RunResult tool = RunTool({"validate", "--config", "app.yaml"}, {.cwd = dir.path()});
  EXPECT_EQ(tool.out, "configuration valid\n") << tool.err;
  RunResult r = check("app.schema.json", {dir / "app.yaml"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
}  // namespace tessaloom::testing
