// The list file reader: the identifiers it takes, the JSON errors it names,
// and what it ignores.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "license/spdx_list_json.h"
#include "spdx_test_env.h"

namespace tessaloom::license {
namespace {

std::vector<std::string> sorted(const std::unordered_set<std::string>& s) {
  std::vector<std::string> v(s.begin(), s.end());
  std::sort(v.begin(), v.end());
  return v;
}

struct ReadCase {
  std::string json;
  std::string wantError;             // "" for none
  std::vector<std::string> wantIDs = {};  // sorted; checked when there is no error
  bool wantArray = true;
};

TEST(SPDXListJSON, LicenceTable) {
  const std::vector<ReadCase> cases = {
      {R"({"licenses":[{"licenseId":"MIT"},{"licenseId":"0BSD","x":[1,{"y":null}]}]})", "", {"0BSD", "MIT"}},
      // Member names match without regard to letter case; escapes decode.
      {R"({"LICENSES":[{"LicenseID":"A\u002dB"}]})", "", {"A-B"}},
      {R"({"licenses":[{"licenseId":"\ud83d\ude00 \u00e9\ud800x"}], "n": [-12.5e+3, 0, true, false]})", "",
       {"\U0001F600 \u00e9\uFFFDx"}},
      // Entries without the identifier, or with a null one, give the empty text;
      // duplicates collapse.
      {R"({"licenses":[{},{"licenseId":null},null,{"licenseId":"MIT"},{"licenseId":"MIT"}]})", "", {"", "MIT"}},
      {R"({"licenses":[]})", "", {}},
      {R"({"licenses":null})", "", {}, false},
      {R"({"other":[{"licenseId":"MIT"}]})", "", {}, false},
      {"null", "", {}, false},
      {" \n{ \"licenses\" : [ { \"licenseId\" : \"MIT\" } ] }\r\n\t", "", {"MIT"}},
      {"", "unexpected end of JSON input"},
      {R"({"licenses":[{"licenseId":"MIT"})", "unexpected end of JSON input"},
      {"<!DOCTYPE html><html>", "invalid character '<' looking for beginning of value"},
      {R"({"licenses":[1,]})", "invalid character ']' looking for beginning of value"},
      {R"({"licenses":[{"licenseId":"MIT"}] "x":1})", "invalid character '\"' after object key:value pair"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {R"({"licenses":[{"licenseId":"MIT"} {}]})", "invalid character '{' after array element"},
      {R"({,})", "invalid character ',' looking for beginning of object key string"},
      {R"({"a":tru})", "invalid character '}' in literal true (expecting 'e')"},
      {R"({"a":-x})", "invalid character 'x' in numeric literal"},
      {R"({"a":1.})", "invalid character '}' after decimal point in numeric literal"},
      {R"({"a":"\q"})", "invalid character 'q' in string escape code"},
      {"{\"a\":\"\x01\"}", "invalid character '\\x01' in string literal"},
      {R"({"licenses":[]} x)", "invalid character 'x' after top-level value"},
      // Wrong JSON types on the read path are errors; elsewhere anything goes.
      {R"([])", "the top-level value is an array, not an object"},
      {R"({"licenses":"MIT"})", "\"licenses\" is a string, not an array"},
      {R"({"licenses":[3]})", "an entry of \"licenses\" is a number, not an object"},
      {R"({"licenses":[{"licenseId":true}]})", "\"licenseId\" is a boolean, not a string"},
      // A syntax error anywhere outranks a wrong type met earlier.
      {R"({"licenses":"MIT", "x": [})", "invalid character '}' looking for beginning of value"},
  };
  // Each case in memory, and from a file through buffers so small that
  // every token somewhere straddles a refill.
  testing::TempDir dir;
  for (const ReadCase& c : cases) {
    testing::WriteFile(dir / "list.json", c.json);
    for (size_t bufferSize : {size_t(0), size_t(8), size_t(9), size_t(13), size_t(32 * 1024)}) {
      std::unordered_set<std::string> ids;
      listScan got;
      if (bufferSize == 0) {
        got = scanSPDXList(c.json, kLicenseShape, &ids);
      } else {
        util::UniqueFd fd(::open((dir / "list.json").c_str(), O_RDONLY));
        got = scanSPDXListFile(fd.get(), "list.json", kLicenseShape, &ids, bufferSize);
      }
      EXPECT_EQ(got.error.value_or(""), c.wantError) << c.json << " buffer " << bufferSize;
      if (!c.wantError.empty()) continue;
      EXPECT_EQ(sorted(ids), c.wantIDs) << c.json << " buffer " << bufferSize;
      EXPECT_EQ(got.hasArray, c.wantArray) << c.json << " buffer " << bufferSize;
    }
  }
}

TEST(SPDXListJSON, FileReadErrorIsTheSystemsError) {
  testing::TempDir dir;
  util::UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  listScan got = scanSPDXListFile(fd.get(), "some/dir", kLicenseShape, nullptr);
  EXPECT_EQ(got.ioError.value_or(""), "read some/dir: is a directory");
}

TEST(SPDXListJSON, DeeplyNestedIgnoredValueIsChecked) {
  const size_t depth = 1000000;
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_EQ(scanSPDXList(R"({"x":)" + deep + R"(,"licenses":[]})", kLicenseShape, nullptr).error, std::nullopt);
  EXPECT_EQ(scanSPDXList(R"({"x":)" + deep.substr(0, depth + 5), kLicenseShape, nullptr).error.value_or(""),
            "unexpected end of JSON input");
}

TEST(SPDXListJSON, PublishedListsRead) {
  std::unordered_set<std::string> licenses, exceptions;
  EXPECT_EQ(scanSPDXList(testing::FixtureLicenses(), kLicenseShape, &licenses).error, std::nullopt);
  EXPECT_EQ(scanSPDXList(testing::FixtureExceptions(), kExceptionShape, &exceptions).error, std::nullopt);
  // Every entry of the published list names its identifier once.
  const std::string text = testing::FixtureLicenses();
  size_t entries = 0;
  for (size_t at = text.find("\"licenseId\""); at != std::string::npos; at = text.find("\"licenseId\"", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(licenses.size(), entries);
  EXPECT_TRUE(licenses.count("MIT") && licenses.count("Apache-2.0") && licenses.count("GPL-2.0-only"));
  EXPECT_TRUE(exceptions.count("Classpath-exception-2.0"));
  EXPECT_FALSE(licenses.count("Classpath-exception-2.0"));
  // Each list only reads its own member.
  listScan crossed = scanSPDXList(testing::FixtureLicenses(), kExceptionShape, nullptr);
  EXPECT_EQ(crossed.error, std::nullopt);
  EXPECT_FALSE(crossed.hasArray);
}

}  // namespace
}  // namespace tessaloom::license
