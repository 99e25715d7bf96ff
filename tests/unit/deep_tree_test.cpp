// Trees deeper than PATH_MAX and than the descriptor limit: copying and
// removing them keeps a fixed number of descriptors open. Each case runs in
// a child whose limit is 64 descriptors, where a walk holding one or two per
// level fails long before the bottom.
#include <gtest/gtest.h>

#include "util/copy_tree.h"
#include "support/deep_tree.h"
#include "support/in_child.h"
#include "support/temp_dir.h"
#include "util/fs.h"

namespace tessaloom::source {
namespace {

TEST(DeepTreeTest, CopiesAndRemovesUnderSmallDescriptorLimit) {
  struct Case {
    int depth;
    const char* name;
  };
  // 600 levels: ten times the descriptors there are; 1300 levels of
  // "dirs/": paths of 6500 bytes, past PATH_MAX (4096).
  for (const Case c : {Case{600, "d"}, Case{1300, "dirs"}}) {
    SCOPED_TRACE(c.depth);
    testing::TempDir t;
    testing::MakeDeepTree(t / "src", c.depth, "bottom", c.name);
    std::string got = testing::InChildWithDescriptorLimit(64, [&]() -> std::string {
      if (util::Error e = util::copyDir(t / "src", t / "copy")) return "copy: " + *e;
      std::string copied = testing::DescribeDeepTree(t / "copy", c.name);
      if (util::Error e = util::RemoveAll(t / "copy")) return "remove copy: " + *e;
      if (util::Error e = util::RemoveAll(t / "src")) return "remove source: " + *e;
      return copied;
    });
    EXPECT_EQ(got, std::to_string(c.depth) + ":bottom");
    EXPECT_EQ(testing::Names(t.path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tessaloom::source
