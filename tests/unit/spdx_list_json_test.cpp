// The list file reader: the identifiers it takes, the JSON errors it names,
// and what it ignores.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "license/spdx_list_json.h"
#include "support/spdx_seed.h"

namespace tessaloom::license {
namespace {

// Copies the unordered result set into a sorted vector, so it compares equal to the table's sorted
// wantIDs whatever the hash order.
std::vector<std::string> sorted(const std::unordered_set<std::string>& s) {
  std::vector<std::string> v(s.begin(), s.end());
  std::sort(v.begin(), v.end());
  return v;
}

// One table row: the JSON text, the expected error, the identifiers expected on success, and
// whether a "licenses" array should be reported.
struct ReadCase {
  std::string json;
  std::string wantError;             // "" for none
  std::vector<std::string> wantIDs = {};  // sorted; checked when there is no error
  // hasArray is expected to be false when the member is absent or null, or when the top-level
  // value is null. An empty array still counts as found.
  bool wantArray = true;
};

// Among these rows, the member appears three times in different letter cases, with a null last.
// The table still expects only 0BSD, from the second array, with hasArray true. Unrelated members
// may hold any JSON, including a number too large for 64-bit signed integers.
TEST(SPDXListJSON, LicenceTable) {
  const std::vector<ReadCase> cases = {
      {R"({"licenses":[{"licenseId":"MIT"},{"licenseId":"0BSD","x":[1,{"y":null}]}]})", "", {"0BSD", "MIT"}},
      // Member names match without regard to letter case; escapes decode.
      {R"({"LICENSES":[{"LicenseID":"A\u002dB"}]})", "", {"A-B"}},
      {R"({"licenses":[{"licenseId":"\ud83d\ude00 \u00e9x"}], "n": [-12.5e+3, 0, 18446744073709551615, true, false]})",
       "", {"\U0001F600 \u00e9x"}},
      // Entries without the identifier, or with a null one, give the empty text;
      // duplicates collapse.
      {R"({"licenses":[{},{"licenseId":null},null,{"licenseId":"MIT"},{"licenseId":"MIT"}]})", "", {"", "MIT"}},
      {R"({"licenses":[]})", "", {}},
      {R"({"licenses":null})", "", {}, false},
      {R"({"other":[{"licenseId":"MIT"}]})", "", {}, false},
      {"null", "", {}, false},
      {" \n{ \"licenses\" : [ { \"licenseId\" : \"MIT\" } ] }\r\n\t", "", {"MIT"}},
      {R"({"licenses":[{"licenseId":"MIT"}],"LICENSES":[{"licenseId":"0BSD"}],"licenses":null})", "", {"0BSD"}},
      // Syntax errors are the parser's, naming the place and what was found.
      {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
           "expected '[', '{', or a literal"},
      {R"({"licenses":[{"licenseId":"MIT"})",
       "parse error at line 1, column 33: syntax error while parsing array - unexpected end of input; expected ']'"},
      {"<!DOCTYPE html><html>",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '<'"},
      {R"({"licenses":[1,]})", "parse error at line 1, column 16: syntax error while parsing value - "
                               "unexpected ']'; expected '[', '{', or a literal"},
      {R"({"licenses":[{"licenseId":"MIT"}] "x":1})", "parse error at line 1, column 37: syntax error while "
                                                      "parsing object - unexpected string literal; expected '}'"},
      {R"({"a" 1})", "parse error at line 1, column 6: syntax error while parsing object separator - "
                     "unexpected number literal; expected ':'"},
      {R"({,})", "parse error at line 1, column 2: syntax error while parsing object key - unexpected ','; "
                 "expected string literal"},
      {"{\"a\":1,\n \"b\": [1,\n 2,, 3]}", "parse error at line 3, column 4: syntax error while parsing value - "
                                        "unexpected ','; expected '[', '{', or a literal"},
      {R"({"a":-x})", "parse error at line 1, column 7: syntax error while parsing value - invalid number; "
                      "expected digit after '-'; last read: '-x'"},
      {R"({"a":"\q"})", "parse error at line 1, column 8: syntax error while parsing value - invalid string: "
                        "forbidden character after backslash; last read: '\"\\q'"},
      {"{\"licenses\":[{\"licenseId\":\"\xff\"}]}", "parse error at line 1, column 28: syntax error while "
                                                  "parsing value - invalid string: ill-formed UTF-8 byte; "
                                                  "last read: '\"\xff'"},
      {R"({"licenses":[{"licenseId":"\ud800x"}]})",
       "parse error at line 1, column 34: syntax error while parsing value - invalid string: surrogate "
       "U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800x'"},
      {R"({"licenses":[]} x)", "parse error at line 1, column 17: syntax error while parsing value - invalid "
                               "literal; last read: '\"licenses\":[]} x'; expected end of input"},
      // Wrong JSON types on the read path are errors; elsewhere anything goes.
      {R"([])", "the top-level value is an array, not an object"},
      {R"({"licenses":"MIT"})", "\"licenses\" is a string, not an array"},
      {R"({"Licenses":{"licenseId":"MIT"}})", "\"licenses\" is an object, not an array"},
      {R"({"licenses":[3]})", "an entry of \"licenses\" is a number, not an object"},
      {R"({"licenses":[[{"licenseId":"MIT"}]]})", "an entry of \"licenses\" is an array, not an object"},
      {R"({"licenses":[{"licenseId":true}]})", "\"licenseId\" is a boolean, not a string"},
      {R"({"licenses":[{"LICENSEID":{"licenseId":"MIT"}}]})", "\"licenseId\" is an object, not a string"},
      // A syntax error anywhere outranks a wrong type met earlier.
      {R"({"licenses":"MIT", "x": [})", "parse error at line 1, column 26: syntax error while parsing value - "
                                        "unexpected '}'; expected '[', '{', or a literal"},
  };
  // Each case in memory and from a file.
  testing::TempDir dir;
  // Every case overwrites the same file and is then read both from memory and from that file. Both
  // readers must give the same error text, identifiers and hasArray.
  for (const ReadCase& c : cases) {
    testing::WriteFile(dir / "list.json", c.json);
    for (bool fromFile : {false, true}) {
      std::unordered_set<std::string> ids;
      ListScan got = fromFile ? scanSPDXListFile(dir / "list.json", kLicenseShape, &ids)
                              : scanSPDXList(c.json, kLicenseShape, &ids);
      // ioError is kept apart from error: JSON problems must never set it.
      EXPECT_EQ(got.ioError, std::nullopt);
      EXPECT_EQ(got.error.value_or(""), c.wantError) << c.json << (fromFile ? " from a file" : "");
      // The identifiers and hasArray are compared only for cases that read without error.
      if (!c.wantError.empty()) continue;
      EXPECT_EQ(sorted(ids), c.wantIDs) << c.json;
      EXPECT_EQ(got.hasArray, c.wantArray) << c.json;
    }
  }
}

// The I/O message has the form "<operation> <path>: <system text>". A directory passes open and
// fails at read, while a missing file fails at open. No identifier set is passed because none is
// wanted here.
TEST(SPDXListJSON, FileErrorsAreTheSystemsErrors) {
  testing::TempDir dir;
  ListScan got = scanSPDXListFile(dir.path(), kLicenseShape, nullptr);
  EXPECT_EQ(got.ioError.value_or(""), "read " + dir.path() + ": is a directory");
  got = scanSPDXListFile(dir / "absent.json", kLicenseShape, nullptr);
  EXPECT_EQ(got.ioError.value_or(""), "open " + (dir / "absent.json") + ": no such file or directory");
}

// The ignored member "x" is a million arrays deep and is still parsed in full. Balanced, it is
// accepted. Cut short, the input is the 5 characters of {"x": plus depth+5 = 1000005 brackets,
// 1000010 in all, so the end of input is reported at column 1000011.
TEST(SPDXListJSON, DeeplyNestedIgnoredValueIsChecked) {
  const size_t depth = 1000000;
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_EQ(scanSPDXList(R"({"x":)" + deep + R"(,"licenses":[]})", kLicenseShape, nullptr).error, std::nullopt);
  EXPECT_EQ(scanSPDXList(R"({"x":)" + deep.substr(0, depth + 5), kLicenseShape, nullptr).error.value_or(""),
            "parse error at line 1, column 1000011: syntax error while parsing array - unexpected end of input; "
            "expected ']'");
}

TEST(SPDXListJSON, PublishedListsRead) {
  std::unordered_set<std::string> licenses, exceptions;
  // The published licence and exception fixtures must both read without error, each with its own
  // shape.
  EXPECT_EQ(scanSPDXList(testing::FixtureLicenses(), kLicenseShape, &licenses).error, std::nullopt);
  EXPECT_EQ(scanSPDXList(testing::FixtureExceptions(), kExceptionShape, &exceptions).error, std::nullopt);
  // Every entry of the published list names its identifier once.
  const std::string text = testing::FixtureLicenses();
  size_t entries = 0;
  // Counting the raw occurrences of "licenseId" gives the number of entries. Equality with the set
  // size shows that no entry was dropped and that no two entries share an identifier.
  for (size_t at = text.find("\"licenseId\""); at != std::string::npos; at = text.find("\"licenseId\"", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(licenses.size(), entries);
  EXPECT_TRUE(licenses.count("MIT") && licenses.count("Apache-2.0") && licenses.count("GPL-2.0-only"));
  EXPECT_TRUE(exceptions.count("Classpath-exception-2.0"));
  // Exception identifiers must come only from the exceptions list and never leak into the licence
  // set.
  EXPECT_FALSE(licenses.count("Classpath-exception-2.0"));
  // Read from the file, through many refills of the read buffer, the same
  // identifiers come out.
  std::unordered_set<std::string> fromFile;
  // Reading the same fixture from its file goes through the buffered reader and must yield exactly
  // the in-memory set.
  ListScan read = scanSPDXListFile(testing::SourceDir() + "/tests/fixtures/spdx/licenses.json", kLicenseShape,
                                   &fromFile);
  EXPECT_EQ(read.ioError, std::nullopt);
  EXPECT_EQ(read.error, std::nullopt);
  EXPECT_EQ(fromFile, licenses);
  // A list cut off far into the file fails the same way, at the same place,
  // in memory and from the file.
  testing::TempDir dir;
  // A cut at 100000 bytes ends the input partway through the list. The expected line is the number
  // of newlines in the cut plus one, because the input ends on its last line. Only the prefix up
  // to "column " is checked, through rfind at position 0.
  const std::string cut = text.substr(0, 100000);
  testing::WriteFile(dir / "cut.json", cut);
  const util::Error inMemory = scanSPDXList(cut, kLicenseShape, nullptr).error;
  const std::string line = std::to_string(std::count(cut.begin(), cut.end(), '\n') + 1);
  EXPECT_EQ(inMemory.value_or("").rfind("parse error at line " + line + ", column ", 0), 0u) << inMemory.value_or("");
  // The file reader must give the identical error, so line and column counting has to carry across
  // buffer refills.
  EXPECT_EQ(scanSPDXListFile(dir / "cut.json", kLicenseShape, nullptr).error, inMemory);
  // Each list only reads its own member.
  ListScan crossed = scanSPDXList(testing::FixtureLicenses(), kExceptionShape, nullptr);
  EXPECT_EQ(crossed.error, std::nullopt);
  EXPECT_FALSE(crossed.hasArray);
}

}  // namespace
}  // namespace tessaloom::license
