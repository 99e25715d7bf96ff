// Keys that name no field: the warning lines the readers gather, in both
// forms and at every depth, their suggestions, their bound, and the files the
// project ships, which must give none.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/json_form.h"
#include "config/load.h"
#include "config/unknown_keys.h"
#include "config/yaml_reader.h"
#include "support/run_binary.h"

namespace tessaloom::config {
namespace {

// The warning lines of a document that decodes.
std::vector<std::string> warningsOf(Form form, const std::string& text) {
  UnknownKeys unknown(form);
  util::Result<AppConfig> r = form == Form::YAML ? DecodeAppYAML(text, &unknown) : DecodeAppJSON(text, &unknown);
  EXPECT_TRUE(r.ok()) << text << "\n" << (r.ok() ? "" : r.error());
  return unknown.lines();
}

std::string unknownAt(const std::string& key, int line, const std::string& meant = "") {
  std::string w = "warning: unknown key \"" + key + "\" at line " + std::to_string(line);
  return meant.empty() ? w : w + " (did you mean \"" + meant + "\"?)";
}

// More unknown keys than are shown: one per line from line first on.
std::string manyKeys(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "k" + std::to_string(i) + ": v\n";
  return s;
}

TEST(UnknownKeysTest, Warnings) {
  struct Case {
    std::string name;
    Form form;
    std::string text;
    std::vector<std::string> want;
  };
  std::vector<std::string> many = {unknownAt("x", 1), unknownAt("nmae", 1, "name")};
  for (int i = 0; i < 18; ++i) many.push_back(unknownAt("k" + std::to_string(i), i + 2));
  many.push_back("warning: more unknown keys not shown");
  std::vector<std::string> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(unknownAt("k" + std::to_string(i), i + 1));
  std::string jsonMany = "{\"k0\": 1";
  for (int i = 1; i <= 20; ++i) jsonMany += ",\n\"k" + std::to_string(i) + "\": 1";
  jsonMany += "}";
  std::vector<std::string> manyJSON = twenty;
  manyJSON.push_back("warning: more unknown keys not shown");

  const std::vector<Case> cases = {
      {"known keys only", Form::YAML,
       "output: o\npackage: {name: a, license: MIT}\nsource: {binaries: {amd64: {url: u, sha256: s}}}\n", {}},
      {"top-level typo", Form::YAML, "output: o\noutptu: p\n", {unknownAt("outptu", 2, "output")}},
      {"no close key", Form::YAML, "output: o\n\nfrobnicate: 1\n", {unknownAt("frobnicate", 3)}},
      {"every depth, in order", Form::YAML,
       "package:\n  name: a\n  licence: MIT\n"
       "maintainer: {emial: e}\n"
       "source:\n  tpye: binary\n  binaries:\n    amd64: {url: u, sah256: s}\n"
       "build:\n  requierd: true\n  per_arch:\n    arm64: {cmds: [make], dist: d}\n"
       "install: {licence_file: L}\n"
       "desktop: {categries: [Utility]}\n"
       "flatpak: {runtime_versoin: '1'}\n",
       {unknownAt("licence", 3, "license"), unknownAt("emial", 4, "email"), unknownAt("tpye", 6, "type"),
        unknownAt("sah256", 8, "sha256"), unknownAt("requierd", 10, "required"), unknownAt("cmds", 12, "cmd"),
        unknownAt("licence_file", 13, "license_file"), unknownAt("categries", 14, "categories"),
        unknownAt("runtime_versoin", 15, "runtime_version")}},
      // Suggestions come from the mapping's own record only, and only when
      // the edits are at most two and fewer than half the key.
      {"close only to another record's key", Form::YAML, "package: {url: u}\n", {unknownAt("url", 1)}},
      {"too short for its edits", Form::YAML, "source: {id: x, rf: y, refs: z}\n",
       {unknownAt("id", 1), unknownAt("rf", 1), unknownAt("refs", 1, "ref")}},
      {"three edits", Form::YAML, "package: {licnse_txt: x, nam: y}\n",
       {unknownAt("licnse_txt", 1), unknownAt("nam", 1, "name")}},
      {"letter case counts in YAML", Form::YAML, "Output: o\n", {unknownAt("Output", 1, "output")}},
      {"a tie goes to the earlier field", Form::YAML, "maintainer: {namil: x}\n", {unknownAt("namil", 1, "name")}},
      // Architecture names are never unknown; the records under them are read.
      {"free maps", Form::YAML,
       "source: {binaries: {'any name': {url: u}, amd64: {urk: u}}}\n"
       "build: {per_arch: {x-y_z: {dist: d}}}\n",
       {unknownAt("urk", 1, "url")}},
      {"below an unknown key nothing counts", Form::YAML, "extra: {package: {nmae: a}, b: [c: d]}\n",
       {unknownAt("extra", 1)}},
      // An anchored mapping is checked where an alias reads it, as what it
      // is read there, and each key is told once however often it is read.
      {"anchors and aliases", Form::YAML,
       "source:\n  binaries:\n    amd64: &b {url: u, sah256: s}\n    arm64: *b\n"
       "maintainer: *b\n",
       {unknownAt("sah256", 3, "sha256"), unknownAt("url", 3)}},
      // The entries of a list of records are checked against the entry's keys.
      {"entries of a list of records", Form::YAML,
       "package: {depends: {debain: [a], rpm: [b]}}\n"
       "install:\n  files:\n    - {source: a, dset: /b}\n    - sorce: c\n      mdoe: '1'\n"
       "flatpak: {skd: x, runtim: y}\n",
       {unknownAt("debain", 1, "debian"), unknownAt("dset", 4, "dest"), unknownAt("sorce", 5, "source"),
        unknownAt("mdoe", 6, "mode"), unknownAt("skd", 7, "sdk"), unknownAt("runtim", 7, "runtime")}},
      {"anchored entry told once", Form::YAML,
       "x: &f {source: a, dset: /b}\ninstall: {files: [*f, *f]}\n", {unknownAt("x", 1), unknownAt("dset", 1, "dest")}},
      {"twenty are all shown", Form::YAML, manyKeys(20), twenty},
      {"the earliest twenty, then one line", Form::YAML, "x: &p {nmae: a}\n" + manyKeys(30) + "package: *p\n", many},
      {"hostile keys escaped", Form::YAML,
       "\"a\\nb\": 1\n\"\\e[2Jlicense\\t\": 2\npackage: {\"lic\\u0085ense\": 3}\n",
       {unknownAt("a\\nb", 1), unknownAt("\\x1b[2Jlicense\\t", 2), unknownAt("lic\\u0085ense", 3, "license")}},
      {"JSON form", Form::JSON,
       "{\"OutputDri\": \"o\",\n \"Package\": {\"Name\": \"a\",\n  \"licence\": \"MIT\", \"LICENCE\": 1},\n"
       " \"source\": {\"binaries\": {\"amd64\": {\"URK\": \"u\"}}},\n"
       " \"Build\": {\"PerArch\": {\"x\": {\"Cmds\": []}}}, \"extra\": {\"package\": {\"nmae\": 1}}}",
       {unknownAt("OutputDri", 1, "OutputDir"), unknownAt("licence", 3, "license"),
        unknownAt("LICENCE", 3, "License"), unknownAt("URK", 4, "URL"), unknownAt("Cmds", 5, "Cmd"),
        unknownAt("extra", 5)}},
      {"JSON entries of a list of records", Form::JSON,
       "{\"Install\": {\"Files\": [{\"Source\": \"a\"},\n {\"Dset\": \"/b\", \"mdoe\": \"1\"}]}}",
       {unknownAt("Dset", 2, "Dest"), unknownAt("mdoe", 2, "mode")}},
      {"JSON hostile keys", Form::JSON, "{\"a\\nb\": 1,\r\n\"\\u001b[0m\\u009b\": 2}",
       {unknownAt("a\\nb", 1), unknownAt("\\x1b[0m\\u009b", 2)}},
      {"JSON many", Form::JSON, jsonMany, manyJSON},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(warningsOf(c.form, c.text), c.want) << c.name;
  }
}

// The starters init writes, the example configurations and the repository's
// own app.yaml give no warning.
TEST(UnknownKeysTest, ShippedConfigurationsHaveNone) {
  namespace fs = std::filesystem;
  const std::string src = testing::SourceDir();
  std::vector<std::string> files = {src + "/tests/golden/init/app.yaml", src + "/tests/golden/init/app.json",
                                    src + "/app.yaml"};
  for (const auto& e : fs::directory_iterator(src + "/examples")) {
    if (fs::exists(e.path() / "app.yaml")) files.push_back(e.path() / "app.yaml");
  }
  ASSERT_GE(files.size(), 4u);
  for (const std::string& f : files) {
    AppLoad load = LoadAppConfig(f);
    EXPECT_EQ(load.warnings, std::vector<std::string>{}) << f;
    EXPECT_FALSE(load.config.Package.Name.empty()) << f;
  }
}

}  // namespace
}  // namespace tessaloom::config
