// The field descriptions and what is made from them: every field has one,
// the checked-in schemas are the generated ones byte for byte, a list of
// records becomes an array of objects, and the manual page holds every key
// and passes mandoc's checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "config/manual.h"
#include "config/schema.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "util/errors.h"

namespace tessaloom::config {
namespace {

// Build-tree path that the generated schemas, the generated scdoc page and the man page are read
// from, so the tests can compare build output with what the code produces now.
const std::string kBinaryDir = TESSALOOM_BUILD_DIR;

// Every field under a record, by its YAML path, with its key.
struct Walk {
  // YAML path of the record being walked, such as "install" or "install.files[]"; empty at the top
  // level, so top-level keys appear bare.
  std::string path;
  // Shared by reference with every nested Walk, so all levels append to one vector in the order
  // Fields visits them.
  std::vector<std::pair<std::string, Key>>& out;

  // Joins the path and the key with a dot: path "package" and key "name" give "package.name"; an
  // empty path gives just "name".
  std::string at(const Key& k) const { return path.empty() ? k.yaml : path + "." + k.yaml; }
  // Walks the fields of a default-made S under this field's path plus a suffix; the value is only
  // a vehicle for the keys.
  template <class S>
  void below(const Key& k, const std::string& suffix) {
    Walk w{at(k) + suffix, out};
    S s{};
    Fields(w, s);
  }
  // Leaf kinds record their own path and key and do not descend.
  template <class T>
  void Text(const Key& k, T&) { out.emplace_back(at(k), k); }
  template <class T>
  void Bool(const Key& k, T&) { out.emplace_back(at(k), k); }
  template <class T>
  void List(const Key& k, T&) { out.emplace_back(at(k), k); }
  template <class S>
  void Record(const Key& k, S&) {
    // A nested record is listed itself and then its fields, with no suffix: "package" and then
    // "package.name".
    out.emplace_back(at(k), k);
    below<S>(k, "");
  }
  template <class S>
  void Table(const Key& k, std::map<std::string, S>&) {
    // A map of records is listed, and then its records' fields under ".<name>", such as
    // "x.<name>.field".
    out.emplace_back(at(k), k);
    below<S>(k, ".<name>");
  }
  template <class S>
  void Items(const Key& k, std::vector<S>&) {
    // A list of records is listed, and then its items' fields under "[]", such as
    // "entries[].source".
    out.emplace_back(at(k), k);
    below<S>(k, "[]");
  }
};

// Every field of R, walked from a default-made R, in the order its Fields overloads call the
// visitor.
template <class R>
std::vector<std::pair<std::string, Key>> AllFields() {
  std::vector<std::pair<std::string, Key>> out;
  Walk w{"", out};
  R r{};
  Fields(w, r);
  return out;
}

TEST(ConfigSchemaTest, EveryFieldHasADescription) {
  auto fields = AllFields<AppConfig>();
  for (auto& f : AllFields<SystemConfig>()) fields.push_back(f);
  // Over 30 fields means the walk really reached the nested records, so the loop below cannot pass
  // by checking almost nothing.
  ASSERT_GT(fields.size(), 30u);
  for (const auto& [path, key] : fields) {
    // A null doc fails here and is then read as "", so the checks below never dereference null.
    EXPECT_TRUE(key.doc != nullptr && key.doc[0] != '\0') << path << " has no description";
    // Plain sentences: they go into JSON strings and scdoc lines as they are.
    const std::string doc = key.doc ? key.doc : "";
    EXPECT_EQ(doc.find('\n'), std::string::npos) << path;
    EXPECT_TRUE(!doc.empty() && doc.back() == '.') << path << ": " << doc;
  }
}

TEST(ConfigSchemaTest, CheckedInSchemasAreTheGeneratedOnes) {
  std::set<std::string> generated;
  for (const auto& [name, text] : SchemaFiles()) {
    generated.insert(name);
    const std::string checkedIn = testing::SourceDir() + "/schema/" + name;
    const std::string built = kBinaryDir + "/schema/" + name;
    // The build must have written the same text that SchemaFiles returns now; otherwise the
    // comparison below would be against stale output.
    ASSERT_EQ(testing::ReadFile(built), text) << built << " is not what the field list gives";
    // The checked-in copy must exist and match the generated text byte for byte.
    EXPECT_TRUE(std::filesystem::exists(checkedIn) && testing::ReadFile(checkedIn) == text)
        << "schema/" << name << " differs from the generated " << built
        << "; refresh it with: cmake --build build --target refresh-schema";
  }
  // The reverse direction: any file in schema/ that SchemaFiles does not produce fails, so a
  // schema that is no longer generated cannot linger.
  for (const auto& entry : std::filesystem::directory_iterator(testing::SourceDir() + "/schema")) {
    EXPECT_TRUE(generated.count(entry.path().filename().string()))
        << "schema/" << entry.path().filename().string() << " is no generated schema";
  }
}

// The schema's required list is the fields marked required, in both forms,
// and the top level is an object that takes no other key.
TEST(ConfigSchemaTest, RequiredKeysAndForms) {
  // The two forms name keys differently: YAML uses "package" and "install", JSON uses "Package"
  // and "Install".
  const OrderedJSON yaml = AppSchema(Form::YAML), json = AppSchema(Form::JSON);
  EXPECT_EQ(yaml["type"], "object");
  EXPECT_EQ(yaml["additionalProperties"], false);
  EXPECT_EQ(yaml["required"], OrderedJSON::array({"package", "install"}));
  EXPECT_EQ(json["required"], OrderedJSON::array({"Package", "Install"}));
  EXPECT_EQ(yaml["properties"]["package"]["required"], OrderedJSON::array({"name", "version", "license"}));
  EXPECT_EQ(json["properties"]["Install"]["required"], OrderedJSON::array({"Binary"}));
  // OutputDir is a key of the JSON form only.
  EXPECT_FALSE(yaml["properties"].contains("OutputDir"));
  EXPECT_TRUE(json["properties"].contains("OutputDir"));
  // Only YAML reads a number as text and "yes" as a boolean.
  EXPECT_EQ(json["properties"]["Package"]["properties"]["Version"]["type"], OrderedJSON::array({"string", "null"}));
  EXPECT_EQ(json["properties"]["Package"]["properties"]["GUI"]["type"], OrderedJSON::array({"boolean", "null"}));
  EXPECT_TRUE(yaml["properties"]["package"]["properties"]["gui"].contains("anyOf"));
  const OrderedJSON system = SystemSchema();
  // The system schema's maintainer record has exactly two keys, one of them "Name".
  EXPECT_EQ(system["properties"]["maintainer"]["properties"].size(), 2u);
  EXPECT_TRUE(system["properties"]["maintainer"]["properties"].contains("Name"));
  EXPECT_EQ(system["properties"]["default_architectures"]["items"]["examples"],
            OrderedJSON::array({"amd64", "arm64", "x86_64", "aarch64"}));
}

// A record holding a list of records, as install.files will be.
struct Entry {
  std::string Source;
  bool Flag = false;
};
struct Holder {
  std::vector<Entry> Entries;
};
// Field lists for the test records, reached through the same Fields name that Walk and
// RecordSchema call.
template <class V, RecordOf<Entry> R>
void Fields(V& v, R& r) {
  // Marked required, so "Source" must appear in the items' "required" list below.
  v.Text({.yaml = "source", .json = "Source", .doc = "Where it is.", .required = true}, r.Source);
  v.Bool({.yaml = "flag", .json = "Flag", .doc = "Whether it is."}, r.Flag);
}
template <class V, RecordOf<Holder> R>
void Fields(V& v, R& r) {
  v.Items({.yaml = "entries", .json = "Entries", .doc = "The entries."}, r.Entries);
}

TEST(ConfigSchemaTest, ItemsAreArraysOfRecords) {
  const OrderedJSON s = RecordSchema<Holder>(Form::JSON);
  // Each object level is nullable and closed to other keys, and the list's "items" is the full
  // Entry record schema.
  const OrderedJSON expected = OrderedJSON::parse(R"({
    "type": ["object", "null"],
    "properties": {"Entries": {
      "description": "The entries.",
      "type": ["array", "null"],
      "items": {
        "type": ["object", "null"],
        "properties": {
          "Source": {"description": "Where it is.", "type": ["string", "null"]},
          "Flag": {"description": "Whether it is.", "type": ["boolean", "null"]}
        },
        "required": ["Source"],
        "additionalProperties": false
      }
    }},
    "additionalProperties": false
  })");
  EXPECT_EQ(s, expected) << s.dump(2);

  const std::string page = manual_detail::Sections<Holder>({"", "", ""}, true);
  // The list field points to its own section, named by the "[]" path; that section and its fields
  // must follow.
  EXPECT_NE(page.find("*entries* (JSON: *Entries*): list of mappings, see *entries[]*\n"), std::string::npos) << page;
  EXPECT_NE(page.find("## entries[]\n\nJSON: *Entries[]*. One item of entries.\n"), std::string::npos) << page;
  EXPECT_NE(page.find("*source* (JSON: *Source*): text, required\n\n\tWhere it is.\n"), std::string::npos) << page;
}

TEST(ConfigSchemaTest, ManualHoldsEveryKey) {
  // ConfigManual fills the template's @APP_KEYS@ placeholder with the key sections.
  const std::string templ = testing::ReadFile(testing::SourceDir() + "/doc/tessaloom-config.5.scd.in");
  const std::string page = ConfigManual(templ);
  // The page the build wrote must equal the one generated now.
  EXPECT_EQ(testing::ReadFile(kBinaryDir + "/tessaloom-config.5.scd"), page);
  EXPECT_EQ(page.find("@APP_KEYS@"), std::string::npos);
  for (const auto& [path, key] : AllFields<AppConfig>()) {
    // Each app key appears as its YAML name with its JSON name, both escaped the way the page
    // escapes them, followed by its escaped description.
    const std::string entry = "*" + manual_detail::Escape(key.yaml) + "* (JSON: *" + manual_detail::Escape(key.json) +
                              "*)";
    EXPECT_NE(page.find(entry), std::string::npos) << path;
    EXPECT_NE(page.find(manual_detail::Escape(key.doc)), std::string::npos) << path;
  }
  for (const auto& [path, key] : AllFields<SystemConfig>()) {
    // System keys appear by their JSON name followed by a colon.
    EXPECT_NE(page.find("*" + manual_detail::Escape(key.json) + "*:"), std::string::npos) << path;
  }
  EXPECT_NE(page.find("## source.binaries.<architecture>\n"), std::string::npos);
  // Escape puts a backslash before _, * and \: a_b*c\d becomes a\_b\*c\\d.
  EXPECT_EQ(manual_detail::Escape("a_b*c\\d"), "a\\_b\\*c\\\\d");
  // A template with only a title line and the placeholder is refused with util::Fatal.
  EXPECT_THROW(ConfigManual("x(5)\n\n@APP_KEYS@\n"), util::Fatal);
}

// mandoc finds nothing to warn of in the page, but the paragraph marks scdoc
// puts around every heading (".P" before and after ".SH"), which it skips.
TEST(ConfigSchemaTest, ManualPagePassesMandocLint) {
  const std::string man = kBinaryDir + "/man/tessaloom-config.5";
  // Lint at warning level; findings may go to either stream, so both are joined below.
  testing::RunResult lint = testing::RunProgram("mandoc", {"-T", "lint", "-W", "warning", man});
  std::string rest;
  std::istringstream lines(lint.out + lint.err);
  for (std::string line; std::getline(lines, line);) {
    // Only the paragraph-macro warnings are dropped; any other line in the output fails the test.
    if (line.find("WARNING: skipping paragraph macro: PP") == std::string::npos) rest += line + "\n";
  }
  EXPECT_EQ(rest, "") << lint.out << lint.err;
  const std::string roff = testing::ReadFile(man);
  EXPECT_NE(roff.find(".SH SEE ALSO"), std::string::npos);
  // scdoc's *...* bold comes out in roff as \fB...\fR.
  EXPECT_NE(roff.find("\\fBper_arch\\fR (JSON: \\fBPerArch\\fR)"), std::string::npos) << roff;
}

}  // namespace
}  // namespace tessaloom::config
