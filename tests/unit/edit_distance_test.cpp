// The edit distance behind "did you mean": swaps, characters rather than
// bytes, and the bound that keeps long words cheap.
#include "util/edit_distance.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaloom::util {
namespace {

TEST(EditDistanceTest, Table) {
  struct Case {
    std::string a, b;
    size_t max, want;
  };
  const Case cases[] = {
      {"license", "license", 2, 0},
      {"licence", "license", 2, 1},
      {"nmae", "name", 2, 1},     // a swap of neighbours is one edit
      {"ca", "abc", 3, 3},        // no part is edited twice: not 2
      {"nam", "name", 2, 1},
      {"", "url", 3, 3},
      {"abcd", "wxyz", 2, 3},     // beyond max: max + 1
      {"licnse_txt", "license", 2, 3},
      {"lic\u00e9nse", "license", 2, 1},  // one character of two bytes
      {"\xff", "\u00ff", 2, 1},          // a stray byte is not the code point of its value
      {std::string(1 << 20, 'a'), "name", 2, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b, c.max), c.want) << c.a.substr(0, 20) << " / " << c.b;
    EXPECT_EQ(EditDistance(c.b, c.a, c.max), c.want) << c.b << " / " << c.a.substr(0, 20);
  }
  EXPECT_EQ(CountChars("lic\u00e9nse", 10), 7u);
  EXPECT_EQ(CountChars(std::string(1 << 20, 'a'), 4), 5u);
}

}  // namespace
}  // namespace tessaloom::util
