// The JSON forms: case-insensitive reading, wrong kinds, partial decoding of
// the system configuration, hostile input, and the exact written layout.
#include <gtest/gtest.h>

#include "config/json_form.h"
#include "config/json_read.h"
#include "config/load.h"
#include "config/merge.h"

namespace tessaloom::config {
namespace {

// Field names match in any letter case, but map keys keep theirs, so amd64 and AMD64 are two
// entries. per_arch and finish_args, with underscores, select no field and are passed over, like
// the unknown Output. A null list element gives "" and a null map value an empty record.
TEST(JSONReadTest, KeysIgnoreLetterCase) {
  util::Result<AppConfig> r = DecodeAppJSON(
      R"({"outputdir": "out", "PACKAGE": {"name": "x", "Version": "1.10", "gUi": true},
          "maintainer": null, "Architectures": ["amd64", null],
          "source": {"binaries": {"amd64": {"url": "u", "SHA256": "s"}, "AMD64": null}},
          "build": {"per_arch": {"a": {}}, "perArch": {"b": {"cmd": ["make"], "dist": "d"}}},
          "desktop": {"Categories": null}, "Flatpak": {"finish_args": ["x"]}, "Output": "ignored"})");
  ASSERT_TRUE(r.ok()) << r.error();
  const AppConfig& c = r.value();
  EXPECT_EQ(c.OutputDir, "out");
  EXPECT_EQ(c.Package.Name, "x");
  EXPECT_EQ(c.Package.Version, "1.10");
  EXPECT_TRUE(c.Package.GUI);
  EXPECT_EQ(c.Architectures, (std::vector<std::string>{"amd64", ""}));
  EXPECT_EQ(c.Source.Binaries.at("amd64"), (ArchBinarySource{"u", "s"}));
  EXPECT_EQ(c.Source.Binaries.at("AMD64"), ArchBinarySource{});
  // Only perArch selected PerArch, so b is its sole entry.
  EXPECT_EQ(c.Build.PerArch.size(), 1u);
  EXPECT_EQ(c.Build.PerArch.at("b"), (BuildArch{{"make"}, "d"}));
  EXPECT_TRUE(c.Flatpak.FinishArgs.empty());
}

TEST(JSONReadTest, NullAndEmpty) {
  // A null document and null fields leave every field as in a value-initialized AppConfig, the
  // same as {}.
  for (const char* text : {"{}", "null", " { \"OutputDir\": null, \"Package\": null } "}) {
    util::Result<AppConfig> r = DecodeAppJSON(text);
    ASSERT_TRUE(r.ok()) << text << r.error();
    EXPECT_EQ(r.value(), AppConfig{}) << text;
  }
}

TEST(JSONReadTest, Refusals) {
  // Each error must start with the given prefix. Paths use the keys as written, with [i] for an
  // index and [key] for a map key, and after "select" the field is named in lower case. The
  // unclosed 17-byte object fails at column 18. 100000 open brackets fail only at column 100001.
  // The balanced deep array under Package is parsed fully and then refused as the wrong kind.
  const std::pair<std::string, std::string> cases[] = {
      {"", "json: parse error at line 1, column 1: "},
      {"{\"Package\": {\"Version\": 1.10}}", "json: cannot read a number as the text of Package.Version"},
      {"{\"package\": {\"gui\": \"true\"}}", "json: cannot read a string as the boolean of package.gui"},
      {"{\"Architectures\": \"amd64\"}", "json: cannot read a string as the list of Architectures"},
      {"{\"Architectures\": [1]}", "json: cannot read a number as the text of Architectures[0]"},
      {"{\"Source\": {\"Binaries\": []}}", "json: cannot read an array as the map of Source.Binaries"},
      {"{\"Build\": {\"PerArch\": {\"x\": 1}}}", "json: cannot read a number as Build.PerArch[x]"},
      {"[]", "json: cannot read an array as the configuration"},
      {"{\"OutputDir\": \"a\", \"OutputDir\": \"b\"}", "json: key \"OutputDir\" given twice in one object"},
      {"{\"OutputDir\": \"a\", \"outputdir\": \"b\"}",
       "json: keys \"OutputDir\" and \"outputdir\" both select outputdir"},
      {"{\"OutputDir\": \"a\"", "json: parse error at line 1, column 18: "},
      {"{\"OutputDir\": \"\xff\"}", "json: parse error at line 1, column 16: "},
      {"{\"OutputDir\": \"a\"} x", "json: parse error at line 1, column 20: "},
      {std::string(100000, '['), "json: parse error at line 1, column 100001: "},
      {"{\"Package\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
       "json: cannot read an array as Package"},
      {"{\"x\": " + std::string(100000, '{'), "json: parse error"},
  };
  for (const auto& [text, prefix] : cases) {
    util::Result<AppConfig> r = DecodeAppJSON(text);
    ASSERT_FALSE(r.ok()) << text.substr(0, 60);
    EXPECT_EQ(r.error().rfind(prefix, 0), 0u) << r.error();
  }
}

// What no field reads is checked and passed over without being built, and a
// value of the wrong kind is kept as an empty one: the work follows the
// values kept, one each, however many objects a document holds.
TEST(JSONReadTest, KeepsOnlyWhatTheFieldsRead) {
  std::string siblings;
  // 100000 objects, each holding a nested array and object, joined by commas.
  for (int i = 0; i < 100000; ++i) siblings += std::string(i ? "," : "") + "{\"a\": [1, {\"b\": null}]}";
  // ReadJSON against this shape reports in built how many values it kept.
  const Shape& app = RecordShape<AppConfig>(Form::JSON);
  struct Case {
    std::string text;
    size_t built;
  };
  // 2 is the document and OutputDir, since Extra is no field. 100002 adds the list and one empty
  // text per object. 3 is the document plus the wrong-kind Package and outputdir, each kept empty.
  // 8 counts the document, Build, PerArch, a, Cmd and Cmd's three elements, the object among them
  // kept empty; Other is passed over.
  const Case cases[] = {
      {"{\"Extra\": [" + siblings + "], \"OutputDir\": \"o\"}", 2},
      {"{\"Architectures\": [" + siblings + "]}", 100002},
      {"{\"Package\": [" + siblings + "], \"outputdir\": {\"x\": [" + siblings + "]}}", 3},
      {"{\"Build\": {\"PerArch\": {\"a\": {\"Cmd\": [\"make\", 1, {\"x\": 2}], \"Other\": [" + siblings + "]}}}}", 8},
  };
  for (const auto& c : cases) {
    util::Result<JSONRead> r = ReadJSON(c.text, app);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->built, c.built) << c.text.substr(0, 40);
  }
  // Skipping Extra does not keep the later OutputDir from being read.
  util::Result<AppConfig> a = DecodeAppJSON("{\"Extra\": [" + siblings + "], \"OutputDir\": \"o\"}");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->OutputDir, "o");
  // A key given twice is found in what is passed over too, however deep.
  std::string deep;
  // 100000 nested objects, never closed by this string itself.
  for (int i = 0; i < 100000; ++i) deep += "{\"a\": ";
  // Each of these is reported as the duplicate rather than as a parse error: a duplicate among
  // skipped siblings, one 100001 levels deep in a document that never closes, and a top-level x
  // repeated after the closing braces while the last brace is still missing.
  const std::pair<std::string, std::string> refused[] = {
      {"{\"Extra\": [" + siblings + ", {\"b\": 1, \"b\": 2}]}", "json: key \"b\" given twice in one object"},
      {"{\"x\": " + deep + "{\"k\": 1, \"k\": 2}", "json: key \"k\" given twice in one object"},
      {"{\"x\": " + deep + "1" + std::string(100000, '}') + ", \"x\": 2}", "json: key \"x\" given twice in one object"},
  };
  for (const auto& [text, message] : refused) {
    util::Result<AppConfig> r = DecodeAppJSON(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), message);
  }
  // The same depth, closed properly and free of duplicates, is accepted: {"a": 1} closes itself
  // and 100001 braces close the outer object and the 100000 levels.
  EXPECT_TRUE(DecodeAppJSON("{\"x\": " + deep + "{\"a\": 1}" + std::string(100001, '}')).ok());
}

// No control character or broken UTF-8 of the input reaches a message.
TEST(JSONReadTest, MessagesEscapeControlCharacters) {
  // Keys in messages show ESC as \x1b and a newline as \n, while parse errors show an invalid byte
  // as \xff and ESC as <U+001B>. The column is that of the offending byte: 16 right after the
  // 15-byte prefix, and 17 when 0x7f is accepted and ESC follows.
  const std::pair<std::string, std::string> cases[] = {
      {"{\"a\\u001bb\": 1, \"a\\u001bb\": 2}", "json: key \"a\\x1bb\" given twice in one object"},
      {"{\"Build\": {\"PerArch\": {\"\\u001b[2J\\n\": 1}}}", "json: cannot read a number as Build.PerArch[\\x1b[2J\\n]"},
      {"{\"OutputDir\": \"\xff\"}",
       "json: parse error at line 1, column 16: syntax error while parsing value - invalid string: ill-formed UTF-8 "
       "byte; last read: '\"\\xff'"},
      {"{\"OutputDir\": \"\x7f\x1b\"}",
       "json: parse error at line 1, column 17: syntax error while parsing value - invalid string: control character "
       "U+001B (ESC) must be escaped to \\u001B; last read: '\"\\x7f<U+001B>'"},
  };
  for (const auto& [text, message] : cases) {
    util::Result<AppConfig> r = DecodeAppJSON(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), message);
  }
}

// Files is an array of objects; null is the empty list, a null element an
// entry of empty fields. A fault names the element by its index.
TEST(JSONReadTest, ListsOfRecords) {
  // Keys inside element objects also match in any case (DEST, Dest). Rpm null leaves its list of
  // Depends empty, and Sdk selects SDK.
  util::Result<AppConfig> r = DecodeAppJSON(
      R"j({"Package": {"depends": {"DEBIAN": ["a (>= 1)"], "Rpm": null, "arch": ["b>=1"]}},
          "Install": {"files": [{"source": "a", "DEST": "/a", "Mode": "0644"}, null, {"Dest": "/b", "Mode": null}]},
          "Flatpak": {"runtime": "org.a.Platform", "Sdk": "org.a.Sdk"}})j");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->Package.Depends, (PackageDepends{{"a (>= 1)"}, {}, {"b>=1"}}));
  // A null element becomes an entry of empty fields, and Mode null leaves Mode empty.
  EXPECT_EQ(r->Install.Files, (std::vector<InstallFile>{{"a", "/a", "0644"}, {}, {"", "/b", ""}}));
  EXPECT_EQ(r->Flatpak.Runtime, "org.a.Platform");
  EXPECT_EQ(r->Flatpak.SDK, "org.a.Sdk");
  // Files null or [] and Depends null all give the default, empty config.
  for (const char* empty : {R"({"Install": {"Files": null}})", R"({"Install": {"Files": []}})",
                            R"({"Package": {"Depends": null}})"}) {
    util::Result<AppConfig> e = DecodeAppJSON(empty);
    ASSERT_TRUE(e.ok()) << empty << e.error();
    EXPECT_EQ(e.value(), AppConfig{}) << empty;
  }

  // Element errors carry the index after the key as spelled in the input (install.files[1]). An
  // element that is itself an array is refused, and duplicate or two-spelling keys are caught
  // inside elements too.
  const std::pair<std::string, std::string> refused[] = {
      {R"({"Install": {"Files": {"Source": "a"}}})", "json: cannot read an object as the list of Install.Files"},
      {R"({"Install": {"Files": "a"}})", "json: cannot read a string as the list of Install.Files"},
      {R"({"install": {"files": [{}, "a"]}})", "json: cannot read a string as install.files[1]"},
      {R"({"Install": {"Files": [[{"Source": "a"}]]}})", "json: cannot read an array as Install.Files[0]"},
      {R"({"Install": {"Files": [{"Source": "a"}, {"Dest": 1}]}})",
       "json: cannot read a number as the text of Install.Files[1].Dest"},
      {R"({"Install": {"Files": [{"Dest": "a", "dest": "b"}]}})",
       "json: keys \"Dest\" and \"dest\" both select Install.Files[0].dest"},
      {R"({"Install": {"Files": [{"Mode": "1", "Mode": "2"}]}})", "json: key \"Mode\" given twice in one object"},
      {R"({"Package": {"Depends": {"RPM": "a"}}})", "json: cannot read a string as the list of Package.Depends.RPM"},
  };
  for (const auto& [text, message] : refused) {
    util::Result<AppConfig> f = DecodeAppJSON(text);
    ASSERT_FALSE(f.ok()) << text;
    EXPECT_EQ(f.error(), message);
  }

  // Of each entry only the members of its fields are built.
  std::string entries;
  for (int i = 0; i < 1000; ++i) entries += std::string(i ? "," : "") + R"({"Source": "a", "X": [1, {"b": 2}]})";
  util::Result<JSONRead> read = ReadJSON(R"({"Install": {"Files": [)" + entries + "]}}",
                                         RecordShape<AppConfig>(Form::JSON));
  ASSERT_TRUE(read.ok()) << read.error();
  // 3 + 2 × 1000 = 2003 built values; each X is passed over.
  EXPECT_EQ(read->built, 3u + 2000u);  // the document, Install, Files; per entry the object and Source
}

// DecodeSystemJSON fills an existing config: absent or null keys keep the defaults, while an
// explicit "" replaces them.
TEST(JSONReadTest, SystemConfigOverDefaults) {
  struct SysCase {
    std::string text;
    SystemConfig want;
    bool failed;
  };
  SystemConfig numberOutput;
  numberOutput.AppConfig.Filename = "x.yaml";
  SystemConfig emptyOutput;
  emptyOutput.OutputDir = "";
  SystemConfig full;
  full.OutputDir = "o";
  full.AppConfig.Filename = "";
  full.Maintainer = {"N", "e@x"};
  full.DefaultArchitectures = {"amd64", "arm64"};
  full.Strict = true;
  SystemConfig strictKept;
  strictKept.Maintainer.Name = "n";
  // Keys match in any case and unknown keys are ignored. A wrong-kind value is an error, yet the
  // other fields still apply: app_config in the third case, maintainer in the last, where strict
  // keeps its default. Text that fails to parse changes nothing, even after a valid output_dir.
  const SysCase cases[] = {
      {"{}", SystemConfig{}, false},
      {"{\"output_dir\": null, \"app_config\": null}", SystemConfig{}, false},
      {"{\"output_dir\": 5, \"app_config\": {\"filename\": \"x.yaml\"}}", numberOutput, true},
      {"{\"output_dir\": \"\"}", emptyOutput, false},
      {"not json at all", SystemConfig{}, true},
      {"{\"output_dir\": \"o\",", SystemConfig{}, true},
      {"{\"OUTPUT_DIR\": \"o\", \"App_Config\": {\"FileName\": \"\"}, \"maintainer\": {\"name\": \"N\", "
       "\"EMAIL\": \"e@x\"}, \"default_architectures\": [\"amd64\", \"arm64\"], \"STRICT\": true, \"x\": 1}",
       full, false},
      {"{\"strict\": \"yes\", \"maintainer\": {\"Name\": \"n\"}}", strictKept, true},
  };
  for (const auto& c : cases) {
    SystemConfig got;
    util::Error err = DecodeSystemJSON(c.text, got);
    // err holds a message exactly when decoding failed.
    EXPECT_EQ(err.has_value(), c.failed) << c.text << (err ? *err : "");
    EXPECT_EQ(got, c.want) << c.text;
  }
  SystemConfig got;
  // With two faults, the error names the first one, output_dir.
  EXPECT_EQ(DecodeSystemJSON("{\"output_dir\": 5, \"strict\": \"x\"}", got),
            "json: cannot read a number as the text of output_dir");
}

TEST(JSONWriteTest, Escapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"a<b>&c", "\"a\\u003cb\\u003e\\u0026c\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      // An escaped backslash next to an escaped character stays two escapes.
      {"\\<\\u003c", "\"\\\\\\u003c\\\\u003c\""},
      {"\n\r\t\b\f\x01\x1f\x7f", "\"\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
      {"caf\xc3\xa9 \xe2\x80\xa7 \xf0\x9f\x99\x82", "\"caf\xc3\xa9 \xe2\x80\xa7 \xf0\x9f\x99\x82\""},
      // Broken UTF-8 becomes U+FFFD, and the byte that broke a sequence is kept.
      {"bad\xff", "\"bad\xef\xbf\xbd\""},
      {"\xe2\x80<", "\"\xef\xbf\xbd\\u003c\""},
      {"end\xe2\x80", "\"end\xef\xbf\xbd\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(JSONString(in), want) << in;
}

TEST(JSONWriteTest, FullRecordRoundTrip) {
  // Starts from DefaultAppConfig and adds maps, lists and characters that need escaping.
  AppConfig c = DefaultAppConfig();
  c.Architectures = {"amd64"};
  c.Source.Binaries["amd64"] = {"http://x/<a>", "00"};
  c.Source.Binaries["z\xe2\x80\xa8&"] = {"\t", ""};  // map keys are escaped too
  c.Build.PerArch["amd64"] = {{"make", "&&"}, "out"};
  // An empty BuildArch is written with Cmd as null and Dist as "", and decodes back equal.
  c.Build.PerArch["arm64"] = {};
  c.Flatpak.FinishArgs = {"--share=network"};
  std::string text = EncodeAppJSON(c);
  // Each level of nesting indents two more spaces, and escaping applies inside URLs as well.
  EXPECT_NE(text.find("    \"Binaries\": {\n      \"amd64\": {\n        \"URL\": \"http://x/\\u003ca\\u003e\",\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("      \"arm64\": {\n        \"Cmd\": null,\n        \"Dist\": \"\"\n      }\n"),
            std::string::npos)
      << text;
  // Map keys go through the same escaping as values.
  EXPECT_NE(text.find("      \"z\\u2028\\u0026\": {\n        \"URL\": \"\\t\","), std::string::npos) << text;
  // The text ends at the closing brace, with no newline after it.
  EXPECT_EQ(text.back(), '}');
  util::Result<AppConfig> back = DecodeAppJSON(text);
  ASSERT_TRUE(back.ok()) << back.error();
  // Decoding the written text gives back the same record.
  EXPECT_EQ(back.value(), c);
}

// Empty lists of Depends are left out, so only RPM is written. An entry's empty Mode is left out
// while the empty Icon stays, and an empty FinishArgs is written as null.
TEST(JSONWriteTest, ListsOfRecordsLayout) {
  AppConfig c = DefaultAppConfig();
  c.Package.Depends.RPM = {"gtk3 >= 3.24"};
  c.Install.Files = {{"a.conf", "/etc/a.conf", "0644"}, {"share", "/usr/share/a", ""}};
  c.Flatpak.SDK = "org.gnome.Sdk";
  const std::string text = EncodeAppJSON(c);
  EXPECT_NE(text.find("    \"GUI\": true,\n    \"Depends\": {\n      \"RPM\": [\n        \"gtk3 \\u003e= 3.24\"\n"
                      "      ]\n    }\n  },\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    \"Icon\": \"\",\n    \"Files\": [\n      {\n        \"Source\": \"a.conf\",\n"
                      "        \"Dest\": \"/etc/a.conf\",\n        \"Mode\": \"0644\"\n      },\n"
                      "      {\n        \"Source\": \"share\",\n        \"Dest\": \"/usr/share/a\"\n      }\n    ]\n  },\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"FinishArgs\": null,\n    \"SDK\": \"org.gnome.Sdk\"\n  }\n}"), std::string::npos) << text;
  util::Result<AppConfig> back = DecodeAppJSON(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), c);
}

TEST(JSONWriteTest, SystemConfigOmissions) {
  // Only DefaultArchitectures and Strict change, so output_dir and filename keep their defaults,
  // output and app.yaml.
  SystemConfig c;
  c.DefaultArchitectures = {"amd64"};
  c.Strict = true;
  // The maintainer's members are written as Name and Email while the others are in snake case, and
  // empty text fields are still written.
  EXPECT_EQ(EncodeSystemJSON(c),
            "{\n  \"output_dir\": \"output\",\n  \"app_config\": {\n    \"filename\": \"app.yaml\"\n  },\n"
            "  \"maintainer\": {\n    \"Name\": \"\",\n    \"Email\": \"\"\n  },\n"
            "  \"default_architectures\": [\n    \"amd64\"\n  ],\n  \"strict\": true\n}");
  SystemConfig back;
  // The changed OutputDir is overwritten because output_dir is written out; ASSERT_FALSE means
  // DecodeSystemJSON returned no error.
  back.OutputDir = "changed";
  ASSERT_FALSE(DecodeSystemJSON(EncodeSystemJSON(c), back));
  EXPECT_EQ(back, c);
}

}  // namespace
}  // namespace tessaloom::config
