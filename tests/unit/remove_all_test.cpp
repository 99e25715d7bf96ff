// RemoveAll: links removed as themselves and never followed, failures
// reported instead of skipped, NUL bytes refused, and the walk's check that
// ".." is still where it came from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "support/in_child.h"
#include "support/temp_dir.h"
#include "util/dir_stack.h"
#include "util/fs.h"

namespace tessaloom::util {
namespace {

using testing::Names;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The tree holds an absolute link to a directory outside it, a relative link to a file outside it,
// a dangling link and a FIFO. Each must go as an entry of its own, so only "outside" remains, with
// its files intact.
TEST(RemoveAllTest, LinksAreRemovedNotFollowed) {
  TempDir t;
  WriteFile(t / "outside/file", "kept");
  WriteFile(t / "outside/dir/inner", "kept");
  WriteFile(t / "tree/a/b/file", "x");
  ASSERT_EQ(::symlink((t / "outside/dir").c_str(), (t / "tree/a/to-dir").c_str()), 0);
  ASSERT_EQ(::symlink("../../outside/file", (t / "tree/a/to-file").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (t / "tree/a/b/dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((t / "tree/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((t / "outside").c_str(), (t / "top-link").c_str()), 0);

  EXPECT_EQ(RemoveAll(t / "tree"), std::nullopt);
  EXPECT_EQ(RemoveAll(t / "top-link"), std::nullopt);  // the link itself
  // A path that does not exist counts as removed, not as an error.
  EXPECT_EQ(RemoveAll(t / "absent"), std::nullopt);
  EXPECT_EQ(Names(t.path()), std::vector<std::string>{"outside"});
  EXPECT_EQ(ReadFile(t / "outside/file"), "kept");
  EXPECT_EQ(ReadFile(t / "outside/dir/inner"), "kept");
}

TEST(RemoveAllTest, FailureIsReportedAndStopsTheWalk) {
  TempDir t;
  WriteFile(t / "tree/locked/file", "x");
  // Mode 0 on "locked" means an unprivileged process can neither list nor enter it. The bits set
  // on its parents let such a process reach it, so opening "locked" is the one step that fails.
  ASSERT_EQ(::chmod((t / "tree/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((t / "tree").c_str(), 0777), 0);
  // The call returns an error string or nothing. value_or("") turns success into an empty string,
  // which then fails the comparison.
  EXPECT_EQ(testing::InChildUnprivileged([&] { return RemoveAll(t / "tree").value_or(""); }),
            "open " + t / "tree/locked" + ": permission denied");
  // Access is restored so the file can be read back and TempDir can clean up. The file still being
  // there shows the walk stopped at the failure.
  ASSERT_EQ(::chmod((t / "tree/locked").c_str(), 0755), 0);
  EXPECT_EQ(ReadFile(t / "tree/locked/file"), "x");
}

TEST(RemoveAllTest, NulByteIsRefusedBeforeAnySystemCall) {
  TempDir t;
  WriteFile(t / "keep/file", "x");
  // Cut at the NUL, these would name the directory "keep" and its parent.
  EXPECT_EQ(RemoveAll(t / std::string("keep\0/x", 7)), "lstat " + t / "keep\\0/x" + ": contains a NUL byte");
  EXPECT_EQ(RemoveAll(t / std::string("keep/..\0", 8)), "lstat " + t / "keep/..\\0" + ": contains a NUL byte");
  EXPECT_EQ(ReadFile(t / "keep/file"), "x");
}

TEST(DirStackTest, ClimbingChecksTheDirectoryWasNotMoved) {
  TempDir t;
  ASSERT_EQ(::mkdir((t / "top").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((t / "top/a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((t / "top/a/b").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((t / "other").c_str(), 0755), 0);
  Result<DirStack> s = DirStack::Open(AT_FDCWD, t / "top", "top", false);
  ASSERT_TRUE(s.ok()) << s.error();
  ASSERT_EQ(s->Descend("a"), std::nullopt);
  ASSERT_EQ(s->Descend("b"), std::nullopt);
  EXPECT_EQ(s->path(), "top/a/b");
  EXPECT_EQ(s->depth(), 2u);
  EXPECT_EQ(s->Descend("missing"), "open top/a/b/missing: no such file or directory");
  // a moves out from under the walk: b's parent is still a, a's is not top.
  ASSERT_EQ(::rename((t / "top/a").c_str(), (t / "other/a").c_str()), 0);
  // b was moved together with a, so b's parent is still a and this climb passes. The path string
  // is built from the names walked, not from where a now lies.
  EXPECT_EQ(s->Ascend(), std::nullopt);
  EXPECT_EQ(s->path(), "top/a");
  // a's parent is now "other", not the "top" the walk opened, so the check fails.
  EXPECT_EQ(s->Ascend(), "top: moved during the walk");
}

TEST(DirStackTest, LinksAreNotEntered) {
  TempDir t;
  ASSERT_EQ(::mkdir((t / "top").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(t.path().c_str(), (t / "top/up").c_str()), 0);
  ASSERT_EQ(::symlink((t / "top").c_str(), (t / "top-link").c_str()), 0);
  Result<DirStack> s = DirStack::Open(AT_FDCWD, t / "top", "top", false);
  ASSERT_TRUE(s.ok());
  // A link is refused even when it leads to a directory. The refusal reads as ENOTDIR and leaves
  // the depth unchanged.
  EXPECT_EQ(s->Descend("up"), "open top/up: not a directory");
  EXPECT_EQ(s->depth(), 0u);
  // The last argument decides whether the starting path itself may be a link: false refuses
  // "top-link", true opens it.
  EXPECT_FALSE(DirStack::Open(AT_FDCWD, t / "top-link", "top-link", false).ok());
  EXPECT_TRUE(DirStack::Open(AT_FDCWD, t / "top-link", "top-link", true).ok());
}

}  // namespace
}  // namespace tessaloom::util
