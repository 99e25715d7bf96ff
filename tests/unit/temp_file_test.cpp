// Temporary files beside their destination: the name, the exclusive
// creation, the modes, the commit, and the removal of what was not committed.
#include "util/temp_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace tessaloom::util {
namespace {

using testing::ModeOf;
using testing::Names;
using testing::ReadFile;
using testing::WriteFile;
using NameList = std::vector<std::string>;

// The fixture fixes the umask at 022 so that the expected modes are known, and restores the
// previous mask after each test.
class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override { oldMask_ = ::umask(022); }
  void TearDown() override { ::umask(oldMask_); }
  testing::TempDir tmp_;
  mode_t oldMask_ = 0;
};

TEST_F(TempFileTest, HiddenRandomNameBesideTheDestinationThenRenamedOntoIt) {
  const std::string dest = tmp_ / "app";
  Result<TempFile> a = TempFile::Create(dest, 0640);
  ASSERT_TRUE(a) << a.error();
  Result<TempFile> b = TempFile::Create(dest, 0640);
  ASSERT_TRUE(b) << b.error();
  EXPECT_NE(a->path(), b->path()) << "every file has a name of its own";
  for (const std::string& p : {a->path(), b->path()}) {
    EXPECT_EQ(p.rfind(tmp_.path() + "/", 0), 0u) << p;
    // The name is "." plus the base name, then ".tmp-" and six letters or digits, in the
    // destination's own directory. The mode asked for is reduced by the umask: 0640 & ~022 = 0640.
    EXPECT_TRUE(std::regex_match(p.substr(tmp_.path().size() + 1), std::regex(R"(\.app\.tmp-[A-Za-z0-9]{6})"))) << p;
    EXPECT_EQ(ModeOf(p), 0640 & ~022);
  }
  EXPECT_EQ(a->Write("first "), std::nullopt);
  EXPECT_EQ(a->Write("second"), std::nullopt);
  // Commit renames the temporary file onto the destination. The two writes arrive in order and the
  // file keeps its mode.
  EXPECT_EQ(a->Commit(), std::nullopt);
  EXPECT_EQ(ReadFile(dest), "first second");
  EXPECT_EQ(ModeOf(dest), 0640 & ~022);
  // b was never committed and is still alive, so its file remains beside the destination.
  EXPECT_EQ(Names(tmp_.path()).size(), 2u) << "the committed file and b";
}

TEST_F(TempFileTest, WhatIsNotCommittedIsRemoved) {
  const std::string dest = tmp_ / "list.json";
  WriteFile(dest, "old");
  {
    Result<TempFile> t = TempFile::Create(dest, 0666);
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->Write("new"), std::nullopt);
    // After the move only moved owns the file. It removes the file when the block ends, and the
    // emptied t removes nothing.
    TempFile moved = std::move(*t);  // the moved-from one removes nothing
    EXPECT_EQ(Names(tmp_.path()).size(), 2u);
  }
  EXPECT_EQ(Names(tmp_.path()), NameList{"list.json"});
  // The existing destination is left untouched when nothing is committed.
  EXPECT_EQ(ReadFile(dest), "old");
}

TEST_F(TempFileTest, ChmodSetsTheBitsWhateverTheUmask) {
  ::umask(077);
  const std::string dest = tmp_ / "tool";
  Result<TempFile> t = TempFile::Create(dest, 0755);
  ASSERT_TRUE(t) << t.error();
  // With umask 077, the requested 0755 becomes 0755 & ~077 = 0700. Chmod afterwards sets the exact
  // bits, and Commit keeps them.
  EXPECT_EQ(ModeOf(t->path()), 0700);
  EXPECT_EQ(t->Chmod(0751), std::nullopt);
  EXPECT_EQ(t->Commit(), std::nullopt);
  EXPECT_EQ(ModeOf(dest), 0751);
}

TEST_F(TempFileTest, WriteFromCopiesUpToTheEndOrTheStreamsError) {
  const std::string dest = tmp_ / "body";
  Result<TempFile> t = TempFile::Create(dest, 0644);
  ASSERT_TRUE(t) << t.error();
  testing::MemoryStream good("0123456789", 3);
  EXPECT_EQ(t->WriteFrom(good, 4), std::nullopt);
  testing::MemoryStream cut("abc", 2, "Get \"http://h/\": connection reset");
  // The stream fails after giving "abc", and its error text is returned unchanged. The bytes read
  // before the failure stay written, as the final read shows.
  EXPECT_EQ(t->WriteFrom(cut, 4), "Get \"http://h/\": connection reset");
  EXPECT_EQ(ReadFile(t->path()), "0123456789abc");
}

TEST_F(TempFileTest, Errors) {
  // No directory to create it in.
  Result<TempFile> missing = TempFile::Create(tmp_ / "absent/x", 0644);
  ASSERT_FALSE(missing);
  const std::string& e = missing.error();
  // The error names the open of the hidden temporary path, and the system error number is kept as
  // ENOENT.
  EXPECT_EQ(e.rfind("open " + tmp_ / "absent/.x.tmp-", 0), 0u) << e;
  EXPECT_EQ(e.substr(e.size() - std::string(": no such file or directory").size()), ": no such file or directory");
  EXPECT_EQ(missing.failure().errnum(), ENOENT);

  // A rename that fails names both paths and removes the file.
  const std::string dest = tmp_ / "dir";
  // Writing a file inside makes dest a non-empty directory, so the rename onto it fails.
  WriteFile(dest + "/inside", "x");
  Result<TempFile> t = TempFile::Create(dest, 0644);
  ASSERT_TRUE(t) << t.error();
  const std::string path = t->path();
  EXPECT_EQ(t->Commit(), "rename " + path + " " + dest + ": is a directory");
  // The failed commit has removed the temporary file, so only the directory remains.
  EXPECT_EQ(Names(tmp_.path()), NameList{"dir"});
}

// A signal that ends the process removes the temporary files still being
// written, and the process still ends by that signal; a committed file stays.
TEST_F(TempFileTest, ASignalEndingTheProcessRemovesLiveTemporaryFiles) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    testing::TempDir t;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // In the child, _exit skips the exit handlers and buffered output inherited from the test
    // process. Codes 3, 4 and 5 show which step went wrong.
    if (pid == 0) {
      Result<TempFile> done = TempFile::Create(t / "done", 0644);
      Result<TempFile> a = TempFile::Create(t / "a", 0644);
      Result<TempFile> moved = TempFile::Create(t / "b", 0644);
      // done is committed before the signal, so its file must survive.
      if (!done || !a || !moved || done->Commit()) ::_exit(3);
      TempFile b = std::move(*moved);
      if (Names(t.path()).size() != 3) ::_exit(4);
      ::raise(sig);
      ::_exit(5);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // If the child exited instead of dying by the signal, its exit status shows which step failed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    // a and the moved b were still uncommitted, so the signal handling must have removed both.
    EXPECT_EQ(Names(t.path()), NameList{"done"}) << sig;
  }
}

}  // namespace
}  // namespace tessaloom::util
