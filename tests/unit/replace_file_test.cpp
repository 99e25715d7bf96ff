// ReplaceFile: the bits a new or rewritten file gets under several umasks, a
// link at the destination replaced instead of followed, and failures that
// leave the old file and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>

#include "support/scoped_umask.h"
#include "support/temp_dir.h"
#include "util/replace_file.h"

namespace tessaloom::util {
namespace {

using testing::ModeOf;
using testing::ReadFile;
using testing::TempDir;

// Names of the entries of dir.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(ReplaceFileTest, Modes) {
  enum class Before { kNothing, kFile, kLink };
  struct Case {
    mode_t umask;
    Before before;
    int oldBits;  // of the file, or of the link's target
    WriteMode mode;
    int want;
  };
  const WriteMode kExec{.mode = 0755, .old = OldMode::kReplace};
  const WriteMode kPlainSet{.mode = 0644, .old = OldMode::kReplace};
  const Case cases[] = {
      {022, Before::kNothing, 0, {}, 0644},
      {077, Before::kNothing, 0, {}, 0600},
      {027, Before::kNothing, 0, kExec, 0750},
      {022, Before::kFile, 0600, {}, 0600},
      {077, Before::kFile, 0755, {}, 0755},
      {022, Before::kFile, 0755, kPlainSet, 0644},
      {077, Before::kFile, 0644, kExec, 0700},
      // The link's target is not the file being replaced: its bits do not count.
      {022, Before::kLink, 0600, {}, 0644},
      {027, Before::kLink, 0755, kPlainSet, 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
    TempDir tmp;
    const std::string path = tmp / "d/file";
    std::filesystem::create_directories(tmp / "d");
    if (c.before == Before::kFile) testing::WriteFile(path, "old\n", c.oldBits);
    if (c.before == Before::kLink) {
      testing::WriteFile(tmp / "target", "target\n", c.oldBits);
      std::filesystem::create_symlink(tmp / "target", path);
    }
    {
      testing::ScopedUmask mask(c.umask);
      ASSERT_EQ(ReplaceFile(path, "new\n", c.mode), std::nullopt);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_EQ(ModeOf(path), c.want);
    EXPECT_EQ(ReadFile(path), "new\n");
    EXPECT_EQ(entries(tmp / "d"), std::set<std::string>{"file"});
    if (c.before == Before::kLink) {
      EXPECT_EQ(ReadFile(tmp / "target"), "target\n");
      EXPECT_EQ(ModeOf(tmp / "target"), c.oldBits);
    }
  }
}

TEST(ReplaceFileTest, RefusalsNamePathAndLeaveNothing) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "d/sub");
  EXPECT_EQ(ReplaceFile(tmp / "d/sub", "x"), "open " + tmp / "d/sub" + ": is a directory");
  EXPECT_EQ(ReplaceFile(tmp / "none/file", "x"), "open " + tmp / "none/file" + ": no such file or directory");
  EXPECT_EQ(entries(tmp / "d"), std::set<std::string>{"sub"});
  EXPECT_EQ(entries(tmp.path()), std::set<std::string>{"d"});
}

// The file size limit of the process lowered for one test, its signal
// ignored, so a write fails with EFBIG part way.
class SmallFileLimit {
 public:
  explicit SmallFileLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~SmallFileLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_;
  void (*oldHandler_)(int);
};

TEST(ReplaceFileTest, FailedWriteKeepsTheOldFile) {
  TempDir tmp;
  testing::WriteFile(tmp / "file", "old\n", 0640);
  Error err;
  {
    SmallFileLimit limit(8);
    err = ReplaceFile(tmp / "file", "longer than eight bytes\n");
  }
  EXPECT_EQ(err, "write " + tmp / "file" + ": file too large");
  EXPECT_EQ(ReadFile(tmp / "file"), "old\n");
  EXPECT_EQ(ModeOf(tmp / "file"), 0640);
  EXPECT_EQ(entries(tmp.path()), std::set<std::string>{"file"});
}

TEST(ReplaceFileTest, NulByteIsRefused) {
  TempDir tmp;
  testing::WriteFile(tmp / "file", "old\n");
  EXPECT_EQ(ReplaceFile(tmp / std::string("file\0.tmp", 9), "new"),
            "open " + tmp / "file\\0.tmp" + ": contains a NUL byte");
  EXPECT_EQ(WriteNewFile(tmp / std::string("new\0", 4), "new", 0644),
            "open " + tmp / "new\\0" + ": contains a NUL byte");
  EXPECT_EQ(ReadFile(tmp / "file"), "old\n");
  EXPECT_EQ(entries(tmp.path()), std::set<std::string>{"file"});
}

// WriteNewFile: a new file appears whole or not at all, and never takes the
// place of anything, not even a dangling link.
TEST(WriteNewFileTest, CreatesOnlyWhereNothingIs) {
  TempDir tmp;
  {
    testing::ScopedUmask mask(027);
    ASSERT_EQ(WriteNewFile(tmp / "new", "content\n", 0644), std::nullopt);
  }
  EXPECT_EQ(ReadFile(tmp / "new"), "content\n");
  EXPECT_EQ(ModeOf(tmp / "new"), 0640);

  testing::WriteFile(tmp / "file", "old\n", 0600);
  std::filesystem::create_symlink(tmp / "target", tmp / "dangling");
  std::filesystem::create_directories(tmp / "dir");
  for (const char* taken : {"new", "file", "dangling", "dir"}) {
    Error err = WriteNewFile(tmp / taken, "replaced\n", 0644);
    EXPECT_EQ(err, "open " + tmp / taken + ": file exists");
    EXPECT_EQ(err.errnum(), EEXIST);
  }
  EXPECT_EQ(ReadFile(tmp / "new"), "content\n");
  EXPECT_EQ(ReadFile(tmp / "file"), "old\n");
  EXPECT_FALSE(std::filesystem::exists(tmp / "target"));
  EXPECT_EQ(entries(tmp.path()), (std::set<std::string>{"dangling", "dir", "file", "new"}));
}

TEST(WriteNewFileTest, FailedWriteLeavesNothing) {
  TempDir tmp;
  Error err;
  {
    SmallFileLimit limit(8);
    err = WriteNewFile(tmp / "file", "longer than eight bytes\n", 0644);
  }
  EXPECT_EQ(err, "write " + tmp / "file" + ": file too large");
  EXPECT_EQ(entries(tmp.path()), std::set<std::string>{});
}

}  // namespace
}  // namespace tessaloom::util
