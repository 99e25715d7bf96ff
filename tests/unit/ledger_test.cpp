// The extraction ledger on its own: which symbolic link targets stay inside
// the root read as text, and the bound on what it remembers.
#include <gtest/gtest.h>

#include <string>

#include "archive/ledger.h"

namespace tessaloom::archive {
namespace {

TEST(LedgerTest, SymlinkTargetsReadFromTheLinksDirectory) {
  const struct {
    const char* rel;
    const char* target;
    bool inside;
  } cases[] = {
      {"demo", "run.sh", true},
      {"demo", ".", true},
      {"demo", "./sub//x/", true},
      {"a/b/l", "../../x", true},
      {"a/b/l", "../../..", false},
      {"a/b/l", "../../../a", false},  // out and back in: on disk it is outside first
      {"l", "..", false},
      {"l", "../l", false},
      {"a/l", "x/../y", false},  // x may be a link whose parent is anywhere
      {"a/l", "x/..", false},
      {"a/l", "/a/x", false},
      {"a/l", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SymlinkStaysInside(c.rel, c.target), c.inside) << c.rel << " -> " << c.target;
  }
}

// A later entry of the same name takes the earlier one's place.
TEST(LedgerTest, LaterEntriesTakeTheNameOver) {
  Ledger ledger;
  const std::string x = "x";
  ASSERT_EQ(ledger.file("x"), std::nullopt);
  EXPECT_EQ(ledger.checkHardLink("h", "x", &x), std::nullopt);
  EXPECT_EQ(ledger.checkPath("x/y", "x/y"), std::nullopt);
  ASSERT_EQ(ledger.symlink("x", "./x"), std::nullopt);
  EXPECT_EQ(ledger.checkHardLink("h", "x", &x), "tar: hard link h -> x names no earlier file of the archive");
  EXPECT_EQ(ledger.checkPath("x/y", "x/y"), "tar: x/y goes through the symbolic link ./x");
  EXPECT_EQ(ledger.checkPath("x", "x"), std::nullopt) << "the link itself may be replaced";
  ASSERT_EQ(ledger.file("x"), std::nullopt);
  EXPECT_EQ(ledger.checkHardLink("h", "x", &x), std::nullopt);
  EXPECT_EQ(ledger.checkPath("x/y", "x/y"), std::nullopt);
}

TEST(LedgerTest, RemembersWithinItsBound) {
  Ledger ledger(1000);
  EXPECT_EQ(ledger.dir("d", {1, 0}), std::nullopt);
  EXPECT_EQ(ledger.file("f"), std::nullopt);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(ledger.file("f"), std::nullopt) << "the same file again costs nothing";
  }
  EXPECT_EQ(ledger.symlink("l", "./l"), std::nullopt);
  EXPECT_EQ(ledger.dir(std::string(800, 'd'), {1, 0}), "tar: too many entries to keep track of");
}

}  // namespace
}  // namespace tessaloom::archive
