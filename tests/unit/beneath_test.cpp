// OpenDirBeneath / MakeDirBeneath: missing directories are made, and no
// element below the base is ever a link followed, whatever it points at.
// OpenInside: links are followed only while they stay inside the directory,
// and only regular files are handed out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/scoped_cwd.h"
#include "support/temp_dir.h"
#include "util/beneath.h"
#include "util/fs.h"

namespace tessaloom::util {
namespace {

using testing::Names;
using testing::TempDir;
using testing::WriteFile;

TEST(BeneathTest, MakesWhatIsMissing) {
  TempDir t;
  Result<UniqueFd> fd = MakeDirBeneath(t / "out", "packaging/debian/source", 0755);
  ASSERT_TRUE(fd.ok()) << fd.error();
  // The descriptor is the deepest directory.
  ASSERT_EQ(::mkdirat(fd->get(), "here", 0755), 0);
  struct stat st;
  EXPECT_EQ(::stat((t / "out/packaging/debian/source/here").c_str(), &st), 0);
  // Existing directories are taken as they are; "" and "." add nothing.
  EXPECT_TRUE(MakeDirBeneath(t / "out", "packaging//./debian", 0755).ok());
  EXPECT_TRUE(MakeDirBeneath(t / "out", "", 0755).ok());
}

TEST(BeneathTest, LinksBelowTheBaseAreRefused) {
  TempDir t;
  WriteFile(t / "elsewhere/keep", "x");
  ASSERT_EQ(::symlink((t / "elsewhere").c_str(), (t / "user-choice").c_str()), 0);
  const std::string base = t / "out";
  struct Case {
    std::string link;  // below base, to elsewhere
    std::string rel;
    std::string want;
  };
  const Case cases[] = {
      {"packaging", "packaging/debian", base + "/packaging is a symbolic link"},
      {"packaging/debian", "packaging/debian", base + "/packaging/debian is a symbolic link"},
      {"dist/amd64", "dist/amd64/bin", base + "/dist/amd64 is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    ASSERT_EQ(::system(("rm -rf '" + base + "'").c_str()), 0);
    std::filesystem::create_directories(Dir(base + "/" + c.link));
    ASSERT_EQ(::symlink((t / "elsewhere").c_str(), (base + "/" + c.link).c_str()), 0);
    Result<UniqueFd> fd = MakeDirBeneath(base, c.rel, 0755);
    ASSERT_FALSE(fd.ok());
    EXPECT_EQ(fd.error(), c.want);
    // A dangling link is refused the same way, and nothing is made at its target.
    ASSERT_EQ(::unlink((base + "/" + c.link).c_str()), 0);
    ASSERT_EQ(::symlink((t / "gone").c_str(), (base + "/" + c.link).c_str()), 0);
    fd = MakeDirBeneath(base, c.rel, 0755);
    ASSERT_FALSE(fd.ok());
    EXPECT_EQ(fd.error(), c.want);
  }
  EXPECT_EQ(Names(t / "elsewhere"), std::vector<std::string>{"keep"});
  EXPECT_EQ(Names(t.path()), (std::vector<std::string>{"elsewhere", "out", "user-choice"}));
  // The base itself is the user's: a link there is followed.
  EXPECT_TRUE(MakeDirBeneath(t / "user-choice", "made", 0755).ok());
  EXPECT_EQ(Names(t / "elsewhere"), (std::vector<std::string>{"keep", "made"}));
}

TEST(BeneathTest, OtherRefusals) {
  TempDir t;
  WriteFile(t / "out/file", "x");
  struct Case {
    std::string rel;
    std::string want;
  };
  const Case cases[] = {
      {"file/sub", "mkdir " + t / "out/file" + ": not a directory"},
      {"a/../../x", t / "out/a/..: leads outside " + t / "out"},
      {std::string("a\0b", 3), "mkdir " + t / "out/a\\0b" + ": contains a NUL byte"},
  };
  for (const auto& c : cases) {
    Result<UniqueFd> fd = MakeDirBeneath(t / "out", c.rel, 0755);
    ASSERT_FALSE(fd.ok()) << c.want;
    EXPECT_EQ(fd.error(), c.want);
  }
  EXPECT_EQ(Names(t.path()), std::vector<std::string>{"out"});
  EXPECT_EQ(Names(t / "out"), (std::vector<std::string>{"a", "file"}));
}

TEST(BeneathTest, OpenInside) {
  TempDir t;
  const std::string dir = t / "tree";
  WriteFile(dir + "/file", "content");
  WriteFile(dir + "/sub/deeper", "deep");
  WriteFile(t / "outside", "secret");
  ASSERT_EQ(::symlink("sub/deeper", (dir + "/inside-link").c_str()), 0);
  ASSERT_EQ(::symlink("../file", (dir + "/sub/up-link").c_str()), 0);
  ASSERT_EQ(::symlink("../outside", (dir + "/out-link").c_str()), 0);
  ASSERT_EQ(::symlink((t / "outside").c_str(), (dir + "/abs-link").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (dir + "/dir-link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
  struct Case {
    std::string rel;
    bool directory;
    std::string want;  // the content read, "<dir>" for a directory, or the error
    int errnum = 0;
  };
  const Case cases[] = {
      {"file", false, "content"},
      {"sub/deeper", false, "deep"},
      {"inside-link", false, "deep"},
      {"sub/up-link", false, "content"},
      {"sub", true, "<dir>"},
      {"out-link", false, dir + "/out-link leads outside " + dir},
      {"abs-link", false, dir + "/abs-link leads outside " + dir},
      {"../outside", false, t / "outside" + " leads outside " + dir},  // the path shown is cleaned
      {t / "outside", false, dir + t / "outside" + " leads outside " + dir},
      {"dir-link", true, dir + "/dir-link holds a symbolic link"},
      {"inside-link", true, dir + "/inside-link holds a symbolic link"},
      {"sub", false, dir + "/sub: not a regular file"},
      {"fifo", false, dir + "/fifo: not a regular file"},  // refused without waiting for a writer
      {"missing", false, "open " + dir + "/missing: no such file or directory", ENOENT},
      {"file", true, "open " + dir + "/file: not a directory", ENOTDIR},
  };
  UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(dirFd.valid());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    Result<UniqueFd> fd = OpenInside(dirFd.get(), dir, c.rel, c.directory);
    if (!fd) {
      EXPECT_EQ(fd.error(), c.want);
      EXPECT_EQ(fd.failure().errnum(), c.errnum);
      continue;
    }
    if (c.directory) {
      EXPECT_EQ(c.want, "<dir>");
      struct stat st;
      ASSERT_EQ(::fstat(fd->get(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      continue;
    }
    char buf[64];
    ssize_t n = ::read(fd->get(), buf, sizeof buf);  // reads block again: a plain read works
    ASSERT_GE(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.want);
  }
  // From the current directory ("" names it in messages as ".").
  {
    testing::ScopedCwd cwd(dir);
    Result<UniqueFd> fd = OpenInside(AT_FDCWD, "", "out-link");
    ASSERT_FALSE(fd.ok());
    EXPECT_EQ(fd.error(), "out-link leads outside .");
    EXPECT_TRUE(OpenInside(AT_FDCWD, "", "inside-link").ok());
  }
  EXPECT_EQ(testing::ReadFile(t / "outside"), "secret");
}

}  // namespace
}  // namespace tessaloom::util
