// Lexical path joining and cleaning.
#include <gtest/gtest.h>

#include "util/path.h"

namespace tessaloom::util {
namespace {

// Cleaning is lexical: empty becomes ., and repeated slashes and . collapse. A .. removes the name
// before it, a leading .. of a relative path stays, .. at the root stays /, and a trailing slash
// goes.
TEST(PathTest, Clean) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},           {".", "."},          {"a/b", "a/b"},        {"a//b", "a/b"},
      {"a/./b", "a/b"},    {"a/b/..", "a"},     {"a/../..", ".."},     {"../a", "../a"},
      {"/..", "/"},        {"/a/../../b", "/b"}, {"a/b/", "a/b"},       {"./out/", "out"},
      {"/", "/"},          {"//a//", "/a"},     {"a/../b/../c", "c"}, {"..", ".."},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;
}

// Empty parts are skipped, and all-empty parts give the empty string rather than .; the result is
// cleaned. A later absolute part is appended rather than restarting, and .. can cancel earlier
// parts.
TEST(PathTest, Join) {
  EXPECT_EQ(Join({"", "", ""}), "");
  EXPECT_EQ(Join({"out", "packaging", "debian"}), "out/packaging/debian");
  EXPECT_EQ(Join({"", "packaging", "flatpak"}), "packaging/flatpak");
  EXPECT_EQ(Join({"./out/", "dist", "x86_64"}), "out/dist/x86_64");
  EXPECT_EQ(Join({"dist", "x86_64", ""}), "dist/x86_64");
  EXPECT_EQ(Join({".tessaloom/build", "/tmp/out"}), ".tessaloom/build/tmp/out");
  EXPECT_EQ(Join({"/xdg/", "tessaloom", "spdx"}), "/xdg/tessaloom/spdx");
  EXPECT_EQ(Join({".tessaloom/build", "../../x"}), "x");
}

}  // namespace
}  // namespace tessaloom::util
