// The YAML form: reading rules, refusals with their lines, hostile input,
// and the writer's quoting decisions (each checked by reading back).
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "config/load.h"
#include "config/merge.h"
#include "config/shape.h"
#include "config/yaml_reader.h"
#include "config/yaml_tree.h"
#include "config/yaml_writer.h"

namespace tessaloom::config {
namespace {

// Decodes a document that the test expects to read. A failure is recorded without stopping the
// test, showing the input and the error, and a default AppConfig is returned so the caller's field
// checks still run and fail visibly.
AppConfig decodeOK(const std::string& text) {
  util::Result<AppConfig> r = DecodeAppYAML(text);
  EXPECT_TRUE(r.ok()) << text << "\n" << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : AppConfig{};
}

// A single document touches every field. Keys are lowercase snake names, booleans come from word
// forms, ~ and null read as empty text, and a key such as extra that no field reads is passed over
// without error.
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
  // The version stays as written, so 1.10 does not become a number and lose its trailing zero.
  EXPECT_EQ(c.Package.Version, "1.10");
  EXPECT_EQ(c.Package.Summary, "a: b");
  EXPECT_TRUE(c.Package.GUI);
  // A text field takes true as the four letters; only boolean fields interpret the word.
  EXPECT_EQ(c.Maintainer.Name, "true");
  EXPECT_EQ(c.Maintainer.Email, "");
  EXPECT_EQ(c.Architectures, (std::vector<std::string>{"amd64", "arm64"}));
  EXPECT_EQ(c.Source.Binaries.at("amd64"), (ArchBinarySource{"http://x/a", "0123"}));
  // An arm64 key with no value gives a record whose fields are all empty, not an error.
  EXPECT_EQ(c.Source.Binaries.at("arm64"), ArchBinarySource{});
  EXPECT_TRUE(c.Build.Required);
  // The quoted 'all' loses its quotes, and the ~ element becomes an empty string that keeps its
  // place in the list.
  EXPECT_EQ(c.Build.PerArch.at("amd64").Cmd, (std::vector<std::string>{"make", "all", ""}));
  EXPECT_EQ(c.Build.PerArch.at("amd64").Dist, "bin/x");
  EXPECT_EQ(c.Install.Icon, "");
  EXPECT_FALSE(c.Desktop.Enabled);
  EXPECT_FALSE(c.Desktop.Terminal);
  EXPECT_EQ(c.Flatpak.FinishArgs, (std::vector<std::string>{"--share=network"}));
}

// Every document here must decode to the default AppConfig. That includes no content, only a
// comment, a null document, keys in another casing such as Output and OutputDir that match no
// field, and fields given null values.
TEST(YAMLReadTest, EmptyAndIgnored) {
  const char* const empties[] = {"", "\n", "# only a comment\n", "~\n", "Output: out\nPackage: {Name: x}\n",
                                 "{\"OutputDir\": \"out\", \"Package\": {\"Name\": \"x\"}}",
                                 "output:\npackage:\narchitectures: ~\nbuild: {per_arch: null}\n"};
  for (const char* text : empties) EXPECT_EQ(decodeOK(text), AppConfig{}) << text;
}

// A boolean is read from three casings of each word: all lower, capitalised and all upper. Mixed
// casings, the digit 1, other words, and lists or mappings are all refused.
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

// Each pair is the YAML written after output: and the text it must read as. Scalars that look like
// numbers, dates or null keep their exact characters, quoted forms lose their quotes, a block
// literal yields its lines with a final newline, and double-quoted escapes become real characters.
TEST(YAMLReadTest, TextsAsWritten) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.10", "1.10"},     {"0x1F", "0x1F"},   {"true", "true"},       {"'null'", "null"},
      {"\"~\"", "~"},       {"2024-01-02", "2024-01-02"}, {"1e3", "1e3"}, {"|\n  a\n  b\n", "a\nb\n"},
      {"\"\\u00e9\\t\"", "\xc3\xa9\t"}, {"a  b", "a  b"},
  };
  for (const auto& [yaml, want] : cases) EXPECT_EQ(decodeOK("output: " + yaml + "\n").OutputDir, want) << yaml;
}

// Messages are compared exactly. One problem gives "yaml: line N: ...", with N the line of the
// offending node. Several problems are gathered under "invalid document" with one indented line
// each, which shows that reading goes on past the first refusal. A duplicate key names the line of
// its first definition.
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
  // The two-problem case shows that a duplicate key is still reported after the earlier bad value
  // under the same key.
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
  // One anchored list holds a single text of 2000 characters. Each of the 20000 cmd aliases below
  // reads that text again, so reading them would charge about 40 million bytes against a document
  // of a few hundred kilobytes.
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
  // After these cases the bomb is read once more with only output set. It must decode, because
  // aliases cost nothing until a field reads through them.
  for (const auto& [text, prefix] : cases) {
    util::Result<AppConfig> r = DecodeAppYAML(text);
    ASSERT_FALSE(r.ok()) << text.substr(0, 60);
    EXPECT_NE(r.error().find(prefix), std::string::npos) << r.error();
  }
  // The bomb itself is harmless as long as no field takes it.
  EXPECT_TRUE(DecodeAppYAML(bomb + "output: x\n").ok());
}

// A byte that is no printable text is named with its line before anything
// parses it, and no control character of the input is ever printed back.
TEST(YAMLReadTest, ControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string("output: a\npackage: {name: x\0y}\n", 32), "yaml: line 2: NUL byte"},
      {std::string("\0", 1), "yaml: line 1: NUL byte"},
      {"output: \x1b[31mred\n", "yaml: line 1: control character 0x1b"},
      {"# \x07 in a comment\n", "yaml: line 1: control character 0x07"},
      {"output: a\n\n\x7f\n", "yaml: line 3: control character 0x7f"},
      {"output: 'a\x0c" "b'\n", "yaml: line 1: control character 0x0c"},
      {"output: x\xff\x01\n", "yaml: line 1: invalid UTF-8"},  // the first bad byte is named
      // Escapes may write control characters into texts; a message quoting
      // such a text escapes them.
      {"package: {gui: \"\\e[2J\\0\"}\n", "yaml: line 1: cannot read \"\\x1b[2J\\x00\" as the boolean of \"gui\""},
      {"\"a\\tb\": 1\n\"a\\tb\": 2\n", "yaml: line 2: mapping key \"a\\tb\" already defined at line 1"},
      {"source:\n  binaries:\n    ? [\"\\r\"]\n    : {}\n",
       "yaml: line 3: cannot use a list as a name in \"binaries\""},
      {"package: {gui: \"\\u009b1m\"}\n", "yaml: line 1: cannot read \"\\u009b1m\" as the boolean of \"gui\""},
      // A refused text is cut short between characters, never inside one.
      {"package: {gui: " + std::string(39, 'a') + "\xc3\xa9z}\n",
       "yaml: line 1: cannot read \"" + std::string(39, 'a') + "...\" as the boolean of \"gui\""},
      // The parser's own message quotes what it read: escaped too.
      {"output: \"\\\xc3\xa9\"\n", "yaml: line 1: unknown escape character: \\xc3"},
  };
  // Every message must match in full, and each names the first bad byte together with its line.
  for (const auto& [text, message] : cases) {
    util::Result<AppConfig> r = DecodeAppYAML(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), message);
  }
  // Tab, line feed and carriage return are text.
  AppConfig c = decodeOK("output: \"a\tb\"\r\npackage: {name:\tx}\r\n");
  EXPECT_EQ(c.OutputDir, "a\tb");
  EXPECT_EQ(c.Package.Name, "x");
}

// Reading runs only a bounded way ahead of the parser, and nesting is refused
// before it costs memory; a large text that is not a flow collection reads.
TEST(YAMLReadTest, BoundedReadAhead) {
  // many is a flow list of 70001 items, built from 70000 copies of "a, " followed by a final a.
  const std::string many = "[" + [] {
    std::string s;
    for (int i = 0; i < 70000; ++i) s += "a, ";
    return s;
  }() + "a]";
  // Deep nesting is refused by line alone, whether 20 MiB of brackets or 600 balanced levels. By
  // contrast, 498 balanced levels under an unknown key read, as shown below. The 70001-item list
  // is refused wherever it sits inside a collection that is not read item by item: within output's
  // list, as the whole document, or under extra.
  const std::pair<std::string, std::string> refused[] = {
      {"output: " + std::string(20 << 20, '['), "yaml: line 1: nesting too deep"},
      {"output:\n" + std::string(200000, '{') + "\n", "yaml: line 2: nesting too deep"},
      {"output: " + std::string(600, '[') + std::string(600, ']'), "yaml: line 1: nesting too deep"},
      {"output: [" + many + "]\n", "yaml: line 1: too many flow items before one node is complete"},
      {many, "yaml: line 1: too many flow items before one node is complete"},
      {"{output: x, extra: " + many + "}", "yaml: line 1: too many flow items before one node is complete"},
  };
  for (const auto& [text, message] : refused) {
    util::Result<AppConfig> r = DecodeAppYAML(text);
    ASSERT_FALSE(r.ok()) << text.substr(0, 60);
    EXPECT_EQ(r.error(), message) << text.substr(0, 60);
  }
  // Commas and colons of prose are no flow items, nor are brackets that close.
  std::string prose;
  // Each prose line starts with two spaces, and the block literal sets its indentation from the
  // first line. So each of the 40000 lines loses two characters, and the read text is prose.size()
  // minus 80000.
  for (int i = 0; i < 40000; ++i) prose += "  one, two: three [four], five? six! & seven *\n";
  EXPECT_EQ(decodeOK("package:\n description: |\n" + prose).Package.Description.size(), prose.size() - 80000);
  // A flow list the parser takes as it goes, and a flow document of some size.
  EXPECT_EQ(decodeOK("architectures: " + many + "\n").Architectures.size(), 70001u);
  // 5000 small mappings under an unknown key in a JSON-style document. Each one completes quickly,
  // so no limit is reached.
  std::string doc = "{\"output\": \"o\", \"extra\": [";
  for (int i = 0; i < 5000; ++i) doc += "{\"a\": [1, 2]}, ";
  EXPECT_EQ(decodeOK(doc + "{}]}").OutputDir, "o");
  EXPECT_TRUE(DecodeAppYAML("x: " + std::string(498, '[') + std::string(498, ']')).ok());
}

// What no field reads is passed over, not stored: the tree stays small
// however much a document holds beside its fields.
TEST(YAMLTreeTest, KeepsOnlyWhatTheFieldsRead) {
  // Reads the raw tree against the AppConfig shape to count how many nodes it keeps. The 20000
  // unknown keys with their nested values add nothing.
  const Shape& app = RecordShape<AppConfig>(Form::YAML);
  std::string unknown = "output: o\n";
  for (int i = 0; i < 20000; ++i) unknown += "k" + std::to_string(i) + ": {a: [1, 2], b: c}\n";
  util::Result<YAMLTree> t = ReadYAMLTree(unknown, app);
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->size(), 3u);  // the document, "output" and its value
  // Tally of the eight nodes: the document, output and its mapping value kept as one node,
  // architectures, its list, and the list's three wrong-kind elements as one node each.
  std::string wrongKinds = "output: {a: [1, 2], b: c}\narchitectures: [[1, [2]], {x: y}, z]\n";
  t = ReadYAMLTree(wrongKinds, app);
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->size(), 8u);  // of a value of the wrong kind only the value itself
  // Anchored nodes are kept whole wherever they are, aliases as one node.
  t = ReadYAMLTree("x: &a {b: [1, 2]}\ny: [*a, *a]\noutput: *a\n", app);
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->size(), 8u);
}

// Aliases read anchors wherever they were set, as keys too, and a node that
// contains its own alias is read as far as the fields go.
TEST(YAMLReadTest, AliasesReachAnchorsAnywhere) {
  // Anchors set inside the unknown extra, and on a key, can still be used elsewhere. *n serves as
  // the key name in two records. The anchored key description is used inside install, which has no
  // such field, so install stays at its default.
  AppConfig c = decodeOK(
      "extra: {deep: [&v [make, all], &n name]}\n"
      "build: {per_arch: {amd64: {cmd: *v}}}\n"
      "package: {*n : hello, &d description: text}\n"
      "maintainer: {*n : me}\n"
      "install: {*d : x}\n");
  EXPECT_EQ(c.Build.PerArch.at("amd64").Cmd, (std::vector<std::string>{"make", "all"}));
  EXPECT_EQ(c.Package.Name, "hello");
  EXPECT_EQ(c.Package.Description, "text");
  EXPECT_EQ(c.Maintainer.Name, "me");
  EXPECT_EQ(c.Install, AppInstall{});
  // The root mapping is anchored, and package's anchored mapping is reused as maintainer, so
  // maintainer's name is x.
  EXPECT_EQ(decodeOK("&r {output: o, package: &p {name: x}, maintainer: *p}\n").Maintainer.Name, "x");
  // A node that contains its own alias fails on the field that meets the mapping. A duplicate key
  // introduced through an alias is refused. A duplicate inside an anchored node is reported at the
  // anchor's line when an alias reads it.
  const std::pair<std::string, std::string> refused[] = {
      {"package: &p {name: *p, version: \"1\"}\n", "yaml: line 1: cannot read a mapping as the text of \"name\""},
      {"package: {&k name: a, *k : b}\n", "yaml: line 1: mapping key \"name\" already defined at line 1"},
      {"a: &a {x: 1, x: 2}\npackage: *a\n", "yaml: line 1: mapping key \"x\" already defined at line 1"},
      {"x: &s [a]\nsource: {binaries: {*s : {}}}\n", "yaml: line 1: cannot use a list as a name in \"binaries\""},
  };
  for (const auto& [text, message] : refused) {
    util::Result<AppConfig> r = DecodeAppYAML(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), message);
  }
}

// In a table the null key is the empty name: the two are one key.
TEST(YAMLReadTest, TableEmptyNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"source:\n  binaries:\n    ~: {}\n    \"\": {}\n", "yaml: line 4: mapping key \"\" already defined at line 3"},
      {"source:\n  binaries:\n    \"\": {}\n    ~: {}\n    '': {}\n",
       "yaml: invalid document:\n  line 4: mapping key \"\" already defined at line 3\n"
       "  line 5: mapping key \"\" already defined at line 3"},
      {"source:\n  binaries:\n    a: {}\n    ~: {}\n    a: {}\n",
       "yaml: line 5: mapping key \"a\" already defined at line 3"},
  };
  for (const auto& [text, message] : cases) {
    util::Result<AppConfig> r = DecodeAppYAML(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), message);
  }
  // A null table key stores its entry under the empty string.
  EXPECT_EQ(decodeOK("source: {binaries: {~: {url: u}}}\n").Source.Binaries.at(""), (ArchBinarySource{"u", ""}));
}

// install.files is a list of mappings, each read as one entry; null is the
// empty list, and a null element an entry of empty fields.
TEST(YAMLReadTest, ListsOfRecords) {
  // mode 0644 stays the four characters as written. A bare dash adds an entry with empty fields,
  // and *e repeats the anchored entry, so the list ends with two equal entries.
  AppConfig c = decodeOK(
      "package:\n  depends:\n    debian: [\"libgtk-3-0 (>= 3.24)\"]\n    rpm: [gtk3 >= 3.24, x]\n    arch: ~\n"
      "install:\n  files:\n    - source: a.conf\n      dest: /etc/a.conf\n      mode: 0644\n"
      "    - {source: share, dest: /usr/share/x}\n"
      "    -\n"
      "    - &e {dest: /b, mode: '755'}\n"
      "    - *e\n"
      "flatpak: {runtime: org.gnome.Platform, sdk: org.gnome.Sdk}\n");
  // The three lists fill debian, rpm and arch in that order. arch is given ~ and ends up empty.
  EXPECT_EQ(c.Package.Depends, (PackageDepends{{"libgtk-3-0 (>= 3.24)"}, {"gtk3 >= 3.24", "x"}, {}}));
  const std::vector<InstallFile> want = {
      {"a.conf", "/etc/a.conf", "0644"}, {"share", "/usr/share/x", ""}, {}, {"", "/b", "755"}, {"", "/b", "755"}};
  EXPECT_EQ(c.Install.Files, want);
  EXPECT_EQ(c.Flatpak.Runtime, "org.gnome.Platform");
  EXPECT_EQ(c.Flatpak.SDK, "org.gnome.Sdk");
  // A null value, an empty flow list and a missing value each leave the file list empty, so the
  // whole config equals the default.
  for (const char* empty : {"install: {files: ~}\n", "install: {files: []}\n", "install:\n  files:\n"}) {
    EXPECT_EQ(decodeOK(empty), AppConfig{}) << empty;
  }

  // Entries are checked the way fields are. A text or mapping in place of the list, a text or list
  // in place of an entry, and a wrong kind inside an entry are each refused with the line of the
  // node.
  const std::pair<std::string, std::string> refused[] = {
      {"install:\n  files: a.conf\n", "yaml: line 2: cannot read \"a.conf\" as the list of \"files\""},
      {"install:\n  files: {source: a}\n", "yaml: line 2: cannot read a mapping as the list of \"files\""},
      {"install:\n  files:\n    - a.conf\n", "yaml: line 3: cannot read \"a.conf\" as an element of \"files\""},
      {"install:\n  files:\n    - [a, b]\n", "yaml: line 3: cannot read a list as an element of \"files\""},
      {"install:\n  files:\n    - source: [a]\n", "yaml: line 3: cannot read a list as the text of \"source\""},
      {"install:\n  files:\n    - source: a\n      source: b\n",
       "yaml: line 4: mapping key \"source\" already defined at line 3"},
      {"install:\n  files:\n    - {source: a}\n    - x\n    - {mode: [1]}\n",
       "yaml: invalid document:\n  line 4: cannot read \"x\" as an element of \"files\"\n"
       "  line 5: cannot read a list as the text of \"mode\""},
      {"package: {depends: [a]}\n", "yaml: line 1: cannot read a list as \"depends\""},
      {"package: {depends: {debian: a}}\n", "yaml: line 1: cannot read \"a\" as the list of \"debian\""},
  };
  for (const auto& [text, message] : refused) {
    util::Result<AppConfig> r = DecodeAppYAML(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), message);
  }

  // Each element read through an alias is charged again: a long text behind
  // many aliases ends in an error, not in memory.
  std::string bomb = "e: &e {source: " + std::string(4000, 'x') + "}\ninstall:\n  files: [*e";
  for (int i = 0; i < 20000; ++i) bomb += ", *e";
  util::Result<AppConfig> r = DecodeAppYAML(bomb + "]\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "yaml: line 1: aliases expand the document far beyond its size");

  // Of an entry only the keys of its fields are kept.
  std::string entries = "install:\n  files:\n";
  // Each entry carries unknown keys extra and c, with nested values, that no field reads.
  for (int i = 0; i < 1000; ++i) entries += "    - {source: a, extra: {b: [1, 2]}, c: d}\n";
  util::Result<YAMLTree> t = ReadYAMLTree(entries, RecordShape<AppConfig>(Form::YAML));
  ASSERT_TRUE(t.ok()) << t.error();
  // The 1000 entries give the 3000 nodes counted per entry, since extra and c leave nothing
  // behind.
  EXPECT_EQ(t->size(), 5u + 3000u);  // the document, install, files, the list; per entry the mapping, source, a
}

// Each text, written as the value of a key, reads back unchanged.
void expectRoundTrip(const std::string& s) {
  // Writes s at indentation 0 and parses it back with yaml-cpp, a parser separate from the decoder
  // under test. The check is that the value is a scalar holding exactly s, not a null, number or
  // collection.
  std::string doc = "k: " + YAMLText(s, 0) + "\n";
  YAML::Node n = YAML::Load(doc);
  EXPECT_EQ(n["k"].Scalar(), s) << doc;
  EXPECT_TRUE(n["k"].IsScalar()) << doc;
}

TEST(YAMLWriteTest, Quoting) {
  // The writer leaves unambiguous text plain. It double-quotes words and numbers that would read
  // as booleans, null, numbers or dates, and texts holding control or line-separator characters,
  // which it writes as escapes. It single-quotes texts that begin with an indicator or hold ": ",
  // " #" or edge spaces, doubling any inner apostrophe. A multi-line text becomes a block literal
  // with chomping matched to its trailing newlines.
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
  // Each case is checked twice: against the exact expected form and by reading it back.
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(YAMLText(in, 0), want) << in;
    expectRoundTrip(in);
  }
  // The indent argument shifts the block content: the 4 default spaces plus 4 more give 8.
  EXPECT_EQ(YAMLText("a\nb", 4), "|-\n        a\n        b");
}

TEST(YAMLWriteTest, StarterLayout) {
  // Lays out the starter config after applying the defaults of an empty SystemConfig. Each nesting
  // level is indented by four spaces, list items sit under their key with "- ", and the empty
  // binaries table is not written at all.
  AppConfig c = DefaultAppConfig();
  ApplySystemDefaults(c, SystemConfig{});
  util::Result<std::string> text = EncodeAppYAML(c);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value().rfind("output: output\npackage:\n    name: my-app\n", 0), 0u);
  EXPECT_NE(text.value().find("categories:\n        - Utility\n"), std::string::npos);
  EXPECT_EQ(text.value().find("binaries"), std::string::npos);
}

TEST(YAMLWriteTest, EveryFieldReadsBack) {
  // Values are chosen to force every quoting path: a colon, a leading dash, an empty text, a
  // date-like word, yes, an apostrophe, a table key that is empty, true or contains a colon, an
  // empty cmd list, and a command ending in a newline.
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
  // A full equality check after decoding proves that nothing was lost or reinterpreted.
  EXPECT_EQ(back.value(), c) << text.value();
  // An empty table key is written as "", and an empty text field is written as "" rather than left
  // out.
  EXPECT_NE(text.value().find("    binaries:\n        \"\":\n            url: \"\"\n"), std::string::npos)
      << text.value();
  EXPECT_NE(text.value().find("        \"true\":\n"), std::string::npos);
  // A key containing a colon is single-quoted, and an empty cmd list is written as [].
  EXPECT_NE(text.value().find("        'a: b':\n            cmd: []\n"), std::string::npos);
}

// A list of records is a block sequence whose entries start with "- " and
// the first key, the other keys lined up under it.
TEST(YAMLWriteTest, ListsOfRecordsLayout) {
  // Starts from the starter config, adds dependency lists, a license file and four file entries,
  // then checks the exact block layout.
  AppConfig c = DefaultAppConfig();
  c.Package.Depends.Debian = {"libgtk-3-0 (>= 3.24)", "libc6 | libc6-dev"};
  c.Package.Depends.Arch = {"gtk3>=3.24"};
  c.Install.LicenseFile = "COPYING";
  c.Install.Files = {{"data/hello.conf", "/etc/hello.conf", "0644"},
                     {"share", "/usr/share/hello", ""},
                     {"- odd: name", "/opt/a b", "true"},
                     {"line one\n  line two", "", ""}};
  c.Flatpak.Runtime = "org.gnome.Platform";
  c.Flatpak.SDK = "org.gnome.Sdk";
  util::Result<std::string> text = EncodeAppYAML(c);
  ASSERT_TRUE(text.ok()) << text.error();
  // The debian and arch lists appear, but the empty rpm list writes no key at all.
  EXPECT_NE(text->find("    gui: true\n"
                       "    depends:\n"
                       "        debian:\n"
                       "            - libgtk-3-0 (>= 3.24)\n"
                       "            - libc6 | libc6-dev\n"
                       "        arch:\n"
                       "            - gtk3>=3.24\n"
                       "maintainer:\n"),
            std::string::npos)
      << *text;
  // In an entry, the "- " marker carries the first key and the later keys line up two columns to
  // its right. An empty mode is left out, while an empty dest and install's empty icon are written
  // as "". mode 0644 and true are double-quoted. The multi-line source keeps its inner two-space
  // indent inside a block literal set four columns past its key.
  EXPECT_NE(text->find("install:\n"
                       "    binary: my-app\n"
                       "    dest: /usr/bin\n"
                       "    icon: \"\"\n"
                       "    license_file: COPYING\n"
                       "    files:\n"
                       "        - source: data/hello.conf\n"
                       "          dest: /etc/hello.conf\n"
                       "          mode: \"0644\"\n"
                       "        - source: share\n"
                       "          dest: /usr/share/hello\n"
                       "        - source: '- odd: name'\n"
                       "          dest: /opt/a b\n"
                       "          mode: \"true\"\n"
                       "        - source: |-\n"
                       "              line one\n"
                       "                line two\n"
                       "          dest: \"\"\n"
                       "desktop:\n"),
            std::string::npos)
      << *text;
  EXPECT_NE(text->find("    runtime: org.gnome.Platform\n    sdk: org.gnome.Sdk\n"), std::string::npos) << *text;
  // The layout must still decode to exactly the config it was written from.
  util::Result<AppConfig> back = DecodeAppYAML(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), c);
}

}  // namespace
}  // namespace tessaloom::config
