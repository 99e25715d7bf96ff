// Source preparation with real local git repositories: reached by path, by
// file:// address and, through the base-address settings, by short name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "support/checks.h"
#include "source/prepare.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "util/errors.h"
#include "util/fs.h"

namespace tessaloom::source {
namespace {

using testing::ReadFile;
using testing::WriteFile;

void git(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> full{"-c", "user.name=Test", "-c", "user.email=test@example.com"};
  full.insert(full.end(), args.begin(), args.end());
  auto r = testing::RunProgram("git", full, {dir, {}, ""});
  ASSERT_EQ(r.status, 0) << r.err;
}

// A repository with two commits: tag v1 and branch old hold "one", the
// default branch main holds "two". A file named like a missing ref, too.
std::string makeRepo(const std::string& dir) {
  util::MkdirAll(dir, 0755);
  git(dir, {"init", "-q", "-b", "main"});
  WriteFile(dir + "/VERSION", "one");
  git(dir, {"add", "VERSION"});
  git(dir, {"commit", "-q", "-m", "one"});
  git(dir, {"tag", "v1"});
  git(dir, {"branch", "old"});
  WriteFile(dir + "/VERSION", "two");
  WriteFile(dir + "/nosuchref", "a file");
  git(dir, {"add", "VERSION", "nosuchref"});
  git(dir, {"commit", "-q", "-m", "two"});
  auto r = testing::RunProgram("git", {"rev-parse", "v1"}, {dir, {}, ""});
  return r.out.substr(0, r.out.find('\n'));
}

class PrepareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = testing::CurrentDirName();
    ASSERT_EQ(::chdir((dir_ / "").c_str()), 0);
    ::setenv("SOURCE_DATE_EPOCH", "1234", 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_TERMINAL_PROMPT", "0", 1);
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(old_.c_str()), 0);
    for (const char* v : {"SOURCE_DATE_EPOCH", "GIT_CONFIG_NOSYSTEM", "GIT_TERMINAL_PROMPT", "TESSALOOM_GITHUB_URL",
                          "TESSALOOM_GITLAB_URL"}) {
      ::unsetenv(v);
    }
  }
  static config::AppConfig source(const std::string& type, const std::string& url, const std::string& ref = "") {
    config::AppConfig a;
    a.OutputDir = "output";
    a.Source.Type = type;
    a.Source.URL = url;
    a.Source.Ref = ref;
    return a;
  }
  const testing::TempDir dir_;
  std::string old_;
};

TEST_F(PrepareTest, DryRunChangesNothing) {
  Prepare(true, source("GitHub", "nowhere"));
  EXPECT_FALSE(util::FileExists(".tessaloom"));
  EXPECT_STREQ(std::getenv("SOURCE_DATE_EPOCH"), "1234");
}

TEST_F(PrepareTest, LocalSourceResetsTheWorkDirectory) {
  WriteFile(".tessaloom/build/stale", "x");
  WriteFile(".tessaloom/keep", "x");
  Prepare(false, source("local", ""));
  EXPECT_FALSE(util::FileExists(".tessaloom/build"));
  EXPECT_TRUE(util::FileExists(".tessaloom/keep"));
  EXPECT_STREQ(std::getenv("SOURCE_DATE_EPOCH"), "0");
}

TEST_F(PrepareTest, UnknownTypesAreRefusedAfterTheReset) {
  for (const char* type : {"GitHub", "Tarball", "", "svn"}) {
    WriteFile(".tessaloom/build/stale", "x");
    EXPECT_EQ(testing::FatalOf([&] { Prepare(false, source(type, "o/r")); }), "unsupported source type") << type;
    EXPECT_FALSE(util::FileExists(".tessaloom/build")) << type;
  }
}

TEST_F(PrepareTest, ClonesAndChecksOut) {
  const std::string base = dir_ / "remote";
  const std::string v1 = makeRepo(base + "/owner/repo");
  ::setenv("TESSALOOM_GITHUB_URL", ("file://" + base + "/").c_str(), 1);
  ::setenv("TESSALOOM_GITLAB_URL", ("file://" + base + "/").c_str(), 1);
  struct Case {
    const char* type;
    std::string url;
    std::string ref;
    const char* version;
  };
  const Case cases[] = {
      {"git", base + "/owner/repo", "", "two"},
      {"git", "file://" + base + "/owner/repo", "v1", "one"},
      {"git", "remote/owner/repo", "old", "one"},  // relative to the current directory
      {"github", "owner/repo", "", "two"},
      {"github", "owner/repo", v1, "one"},
      {"gitlab", "owner/repo", "v1", "one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.url + " " + c.ref);
    WriteFile(".tessaloom/build/stale", "x");
    Prepare(false, source(c.type, c.url, c.ref));
    EXPECT_EQ(ReadFile(".tessaloom/build/VERSION"), c.version);
    EXPECT_FALSE(util::FileExists(".tessaloom/build/stale"));
  }
}

TEST_F(PrepareTest, GitFailures) {
  const std::string repo = dir_ / "repo";
  makeRepo(repo);
  struct Case {
    std::string url;
    std::string ref;
    std::string want;
    bool cloned;
  };
  const Case cases[] = {
      {dir_ / "missing", "", "exit status 128", false},
      {repo, "no-such-tag", "exit status 128", true},
      // A ref that names no revision but a file fails instead of restoring the file.
      {repo, "nosuchref", "exit status 128", true},
      // Nothing configured is ever read as an option by git.
      {"--upload-pack=touch " + (dir_ / "pwned"), "", "exit status 128", false},
      {repo, "--orphan=x", "source.ref must not begin with \"-\": --orphan=x", false},
      {repo, "-", "source.ref must not begin with \"-\": -", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " " + c.ref);
    EXPECT_EQ(testing::FatalOf([&] { Prepare(false, source("git", c.url, c.ref)); }), c.want);
    EXPECT_EQ(util::FileExists(".tessaloom/build/VERSION"), c.cloned);
  }
  EXPECT_FALSE(util::FileExists(dir_ / "pwned"));
}

TEST_F(PrepareTest, ChildrenSeeEpochZero) {
  const std::string repo = dir_ / "repo";
  makeRepo(repo);
  // A hook of the clone is a child of git, itself a child of the tool.
  WriteFile(dir_ / "tmpl/hooks/post-checkout", "#!/bin/sh\necho \"$SOURCE_DATE_EPOCH\" > " + (dir_ / "epoch") + "\n", 0755);
  ::setenv("GIT_TEMPLATE_DIR", (dir_ / "tmpl").c_str(), 1);
  Prepare(false, source("git", repo));
  ::unsetenv("GIT_TEMPLATE_DIR");
  EXPECT_EQ(ReadFile(dir_ / "epoch"), "0\n");
}

}  // namespace
}  // namespace tessaloom::source
