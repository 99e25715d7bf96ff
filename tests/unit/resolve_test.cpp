// Resolve: where a path leads, existing or not, through links (dangling ones
// too) and "..", from the current directory or the root.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "support/scoped_cwd.h"
#include "support/temp_dir.h"
#include "util/resolve.h"

namespace tessaloom::util {
namespace {

TEST(ResolveTest, Cases) {
  testing::TempDir tmp;
  char real[PATH_MAX];
  ASSERT_NE(::realpath(tmp.path().c_str(), real), nullptr);
  const std::string t = real;  // /tmp may itself be a link
  testing::WriteFile(t + "/dir/sub/file", "x");
  ASSERT_EQ(::symlink("dir/sub", (t + "/rel").c_str()), 0);
  ASSERT_EQ(::symlink((t + "/dir").c_str(), (t + "/abs").c_str()), 0);
  ASSERT_EQ(::symlink("not/yet/there", (t + "/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop-b", (t + "/loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (t + "/loop-b").c_str()), 0);
  const testing::ScopedCwd cwd(t + "/dir");
  const std::pair<std::string, std::string> cases[] = {
      {t + "/dir/sub/file", t + "/dir/sub/file"},
      {t + "//dir/./sub/", t + "/dir/sub"},
      {"sub", t + "/dir/sub"},
      {".", t + "/dir"},
      {"missing/a/../b", t + "/dir/missing/b"},
      {t + "/rel/file", t + "/dir/sub/file"},
      {t + "/rel/..", t + "/dir"},  // ".." after a link climbs from where it led
      {t + "/abs/sub/new", t + "/dir/sub/new"},
      {t + "/dangling/x", t + "/not/yet/there/x"},
      {t + "/loop-a/x", t + "/loop-a/x"},  // given up after 40 links, taken as written
      {"/", "/"},
      {"/..", "/"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Resolve(in), want) << in;
}

}  // namespace
}  // namespace tessaloom::util
