// The YAML form: reading rules, refusals with their lines, hostile input,
// and the writer's quoting decisions (each checked by reading back).
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "config/load.h"
#include "config/merge.h"
#include "config/yaml_reader.h"
#include "config/yaml_writer.h"

namespace tessaloom::config {
namespace {

AppConfig decodeOK(const std::string& text) {
  util::Result<AppConfig> r = DecodeAppYAML(text);
  EXPECT_TRUE(r.ok()) << text << "\n" << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : AppConfig{};
}

TEST(YAMLReadTest, Fields) {
  AppConfig c = decodeOK(
      "output: out\n"
      "package: {name: hello, version: 1.10, summary: \"a: b\", gui: yes, license: MIT}\n"
      "maintainer:\n  name: true\n  email: ~\n"
      "architectures: [amd64, arm64]\n"
      "source:\n  type: binary\n  binaries:\n    amd64: {url: http://x/a, sha256: 0123}\n    arm64:\n"
      "build:\n  required: On\n  per_arch:\n    amd64:\n      cmd: [make, 'all', ~]\n      dist: bin/x\n"
      "install: {binary: x, dest: /usr/bin, icon: null}\n"
      "desktop: {enabled: N, categories: [Utility], terminal: FALSE}\n"
      "flatpak: {finish_args: [--share=network]}\n"
      "extra: {anything: [1, 2]}\n");
  EXPECT_EQ(c.OutputDir, "out");
  EXPECT_EQ(c.Package.Name, "hello");
  EXPECT_EQ(c.Package.Version, "1.10");
  EXPECT_EQ(c.Package.Summary, "a: b");
  EXPECT_TRUE(c.Package.GUI);
  EXPECT_EQ(c.Maintainer.Name, "true");
  EXPECT_EQ(c.Maintainer.Email, "");
  EXPECT_EQ(c.Architectures, (std::vector<std::string>{"amd64", "arm64"}));
  EXPECT_EQ(c.Source.Binaries.at("amd64"), (ArchBinarySource{"http://x/a", "0123"}));
  EXPECT_EQ(c.Source.Binaries.at("arm64"), ArchBinarySource{});
  EXPECT_TRUE(c.Build.Required);
  EXPECT_EQ(c.Build.PerArch.at("amd64").Cmd, (std::vector<std::string>{"make", "all", ""}));
  EXPECT_EQ(c.Build.PerArch.at("amd64").Dist, "bin/x");
  EXPECT_EQ(c.Install.Icon, "");
  EXPECT_FALSE(c.Desktop.Enabled);
  EXPECT_FALSE(c.Desktop.Terminal);
  EXPECT_EQ(c.Flatpak.FinishArgs, (std::vector<std::string>{"--share=network"}));
}

TEST(YAMLReadTest, EmptyAndIgnored) {
  const char* const empties[] = {"", "\n", "# only a comment\n", "~\n", "Output: out\nPackage: {Name: x}\n",
                                 "{\"OutputDir\": \"out\", \"Package\": {\"Name\": \"x\"}}",
                                 "output:\npackage:\narchitectures: ~\nbuild: {per_arch: null}\n"};
  for (const char* text : empties) EXPECT_EQ(decodeOK(text), AppConfig{}) << text;
}

TEST(YAMLReadTest, BooleanWords) {
  for (std::string w : {"true", "True", "TRUE", "y", "Y", "yes", "Yes", "YES", "on", "On", "ON"}) {
    EXPECT_TRUE(decodeOK("package: {gui: " + w + "}").Package.GUI) << w;
  }
  for (std::string w : {"false", "False", "FALSE", "n", "N", "no", "No", "NO", "off", "Off", "OFF"}) {
    EXPECT_FALSE(decodeOK("package: {gui: " + w + "}").Package.GUI) << w;
  }
  for (std::string w : {"1", "tRUE", "yES", "maybe", "[true]", "{a: b}"}) {
    EXPECT_FALSE(DecodeAppYAML("package: {gui: " + w + "}").ok()) << w;
  }
}

TEST(YAMLReadTest, TextsAsWritten) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.10", "1.10"},     {"0x1F", "0x1F"},   {"true", "true"},       {"'null'", "null"},
      {"\"~\"", "~"},       {"2024-01-02", "2024-01-02"}, {"1e3", "1e3"}, {"|\n  a\n  b\n", "a\nb\n"},
      {"\"\\u00e9\\t\"", "\xc3\xa9\t"}, {"a  b", "a  b"},
  };
  for (const auto& [yaml, want] : cases) EXPECT_EQ(decodeOK("output: " + yaml + "\n").OutputDir, want) << yaml;
}

TEST(YAMLReadTest, Refusals) {
  struct Refusal {
    std::string text;
    std::string message;
  };
  const Refusal cases[] = {
      {"package:\n  gui: maybe\n", "yaml: line 2: cannot read \"maybe\" as the boolean of \"gui\""},
      {"architectures: amd64\n", "yaml: line 1: cannot read \"amd64\" as the list of \"architectures\""},
      {"output: [a]\n", "yaml: line 1: cannot read a list as the text of \"output\""},
      {"package: text\n", "yaml: line 1: cannot read \"text\" as \"package\""},
      {"- a\n- b\n", "yaml: line 1: cannot read a list as the app configuration"},
      {"architectures: [[a]]\n", "yaml: line 1: cannot read a list as an element of \"architectures\""},
      {"build:\n  per_arch:\n    amd64: x\n", "yaml: line 3: cannot read \"x\" as a build"},
      {"output: a\npackage: {}\noutput: b\n", "yaml: line 3: mapping key \"output\" already defined at line 1"},
      {"x: 1\nx: 2\n", "yaml: line 2: mapping key \"x\" already defined at line 1"},
      {"source:\n  binaries:\n    amd64: {}\n    amd64: {}\n",
       "yaml: line 4: mapping key \"amd64\" already defined at line 3"},
      {"package:\n  gui: maybe\n  gui: no\ndesktop: {terminal: 2}\n",
       "yaml: invalid document:\n  line 2: cannot read \"maybe\" as the boolean of \"gui\"\n"
       "  line 3: mapping key \"gui\" already defined at line 2\n"
       "  line 4: cannot read \"2\" as the boolean of \"terminal\""},
  };
  for (const auto& c : cases) {
    util::Result<AppConfig> r = DecodeAppYAML(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.message);
  }
}

// Malformed and hostile documents end in an error naming the problem.
TEST(YAMLReadTest, HostileInput) {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    std::string prev(1, static_cast<char>(c - 1));
    bomb += std::string(1, c) + ": &" + c + " [*" + prev;
    for (int i = 0; i < 9; ++i) bomb += ", *" + prev;
    bomb += "]\n";
  }
  std::string lists = "v: &v [" + std::string(2000, 'x') + "]\nbuild:\n  per_arch:\n";
  for (int i = 0; i < 20000; ++i) lists += "    a" + std::to_string(i) + ": {cmd: *v}\n";
  const std::pair<std::string, std::string> cases[] = {
      {"output: [a, b\n", "yaml: line 2: "},
      {"package: {name: \"x\n", "yaml: line "},
      {"output: *nowhere\n", "yaml: line 1: "},
      {"output: " + std::string(100000, '[') + "\n", "nesting too deep"},
      {std::string(100000, '{'), "yaml: line 1: "},
      {"output: ok\nname: \xff\xfe\n", "yaml: line 2: invalid UTF-8"},
      {"output: \xed\xa0\x80\n", "yaml: line 1: invalid UTF-8"},
      {bomb + "architectures: *j\n", "yaml: line 9: cannot read a list as an element of \"architectures\""},
      {lists, "aliases expand the document far beyond its size"},
  };
  for (const auto& [text, prefix] : cases) {
    util::Result<AppConfig> r = DecodeAppYAML(text);
    ASSERT_FALSE(r.ok()) << text.substr(0, 60);
    EXPECT_NE(r.error().find(prefix), std::string::npos) << r.error();
  }
  // The bomb itself is harmless as long as no field takes it.
  EXPECT_TRUE(DecodeAppYAML(bomb + "output: x\n").ok());
}

// Each text, written as the value of a key, reads back unchanged.
void expectRoundTrip(const std::string& s) {
  std::string doc = "k: " + YAMLText(s, 0) + "\n";
  YAML::Node n = YAML::Load(doc);
  EXPECT_EQ(n["k"].Scalar(), s) << doc;
  EXPECT_TRUE(n["k"].IsScalar()) << doc;
}

TEST(YAMLWriteTest, Quoting) {
  const std::pair<std::string, std::string> cases[] = {
      {"my-app", "my-app"},
      {"0.1.0", "0.1.0"},
      {"/usr/bin", "/usr/bin"},
      {"you@example.com", "you@example.com"},
      {"GPL-3.0-only OR MIT", "GPL-3.0-only OR MIT"},
      {"--share=network", "--share=network"},
      {"a#b", "a#b"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"", "\"\""},
      {"true", "\"true\""},
      {"yes", "\"yes\""},
      {"Off", "\"Off\""},
      {"y", "\"y\""},
      {"null", "\"null\""},
      {"~", "\"~\""},
      {"1.5", "\"1.5\""},
      {"1.10", "\"1.10\""},
      {"10", "\"10\""},
      {"-7", "\"-7\""},
      {"0x1F", "\"0x1F\""},
      {"1_000", "\"1_000\""},
      {"1e3", "\"1e3\""},
      {".5", "\".5\""},
      {".inf", "\".inf\""},
      {"2024-01-02", "\"2024-01-02\""},
      {"2001-12-14t21:59:43.10-05:00", "\"2001-12-14t21:59:43.10-05:00\""},
      {"1:20", "\"1:20\""},
      {"<<", "\"<<\""},
      {"- item", "'- item'"},
      {"key: value", "'key: value'"},
      {"ends:", "'ends:'"},
      {"a #b", "'a #b'"},
      {"#x", "'#x'"},
      {"*x", "'*x'"},
      {"&x", "'&x'"},
      {"!x", "'!x'"},
      {"%x", "'%x'"},
      {"@x", "'@x'"},
      {"`x", "'`x'"},
      {"[x]", "'[x]'"},
      {"{x}", "'{x}'"},
      {"'quoted'", "'''quoted'''"},
      {"\"dq\"", "'\"dq\"'"},
      {" lead", "' lead'"},
      {"trail ", "'trail '"},
      {"---", "'---'"},
      {"? x", "'? x'"},
      {"a\tb", "\"a\\tb\""},
      {"bell\a", "\"bell\\a\""},
      {"nel\xc2\x85", "\"nel\\u0085\""},
      {"c1\xc2\x80\x01", "\"c1\\u0080\\x01\""},
      {"ls\xe2\x80\xa8", "\"ls\\L\""},
      {"ps\xe2\x80\xa9", "\"ps\\P\""},
      {"bom\xef\xbb\xbf", "\"bom\\uFEFF\""},
      {"a\nb", "|-\n    a\n    b"},
      {"a\nb\n", "|\n    a\n    b"},
      {"a\n\n", "|+\n    a\n"},
      {" a\nb", "|4-\n     a\n    b"},
      {"a \nb", "\"a \\nb\""},
      {"a\nb ", "\"a\\nb \""},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(YAMLText(in, 0), want) << in;
    expectRoundTrip(in);
  }
  EXPECT_EQ(YAMLText("a\nb", 4), "|-\n        a\n        b");
}

TEST(YAMLWriteTest, StarterLayout) {
  AppConfig c = DefaultAppConfig();
  ApplySystemDefaults(c, SystemConfig{});
  util::Result<std::string> text = EncodeAppYAML(c);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value().rfind("output: output\npackage:\n    name: my-app\n", 0), 0u);
  EXPECT_NE(text.value().find("categories:\n        - Utility\n"), std::string::npos);
  EXPECT_EQ(text.value().find("binaries"), std::string::npos);
}

TEST(YAMLWriteTest, EveryFieldReadsBack) {
  AppConfig c;
  c.OutputDir = "out dir";
  c.Package = {"n", "1.0", "a: b", "line one\nline two\n", "MIT", "https://x.org/#a", true};
  c.Maintainer = {"O'Brien", "yes"};
  c.Architectures = {"amd64", "- odd", "", "2024-01-01"};
  c.Source.Type = "binary";
  c.Source.Binaries["amd64"] = {"http://h/a b", "ab"};
  c.Source.Binaries["true"] = {"u", ""};
  c.Source.Binaries[""] = {"", "x"};
  c.Build.Required = true;
  c.Build.PerArch["x86_64"] = {{"sh", "-c", "make && cp x \"$out\"\n"}, "dist"};
  c.Build.PerArch["a: b"] = {{}, ""};
  c.Install = {"bin", "/usr/bin", "icons/x.png"};
  c.Desktop = {true, {"Utility", "Development"}, true};
  c.Flatpak.FinishArgs = {"--socket=x11", "\ttab"};
  util::Result<std::string> text = EncodeAppYAML(c);
  ASSERT_TRUE(text.ok()) << text.error();
  util::Result<AppConfig> back = DecodeAppYAML(text.value());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), c) << text.value();
  EXPECT_NE(text.value().find("    binaries:\n        \"\":\n            url: \"\"\n"), std::string::npos)
      << text.value();
  EXPECT_NE(text.value().find("        \"true\":\n"), std::string::npos);
  EXPECT_NE(text.value().find("        'a: b':\n            cmd: []\n"), std::string::npos);
}

}  // namespace
}  // namespace tessaloom::config
