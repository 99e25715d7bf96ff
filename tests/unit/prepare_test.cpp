// Source preparation with real local git repositories: reached by path, by
// file:// address and, through the base-address settings, by short name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "config/names.h"
#include "support/checks.h"
#include "support/in_child.h"
#include "source/prepare.h"
#include "support/run_binary.h"
#include "support/scoped_cwd.h"
#include "support/scoped_env.h"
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
    env_.Set("SOURCE_DATE_EPOCH", "1234");
    env_.Set("GIT_CONFIG_NOSYSTEM", "1");
    env_.Set("GIT_TERMINAL_PROMPT", "0");
    // Set by some tests; restored with the rest.
    env_.Set("TESSALOOM_GITHUB_URL", std::nullopt);
    env_.Set("TESSALOOM_GITLAB_URL", std::nullopt);
    env_.Set("GIT_TEMPLATE_DIR", std::nullopt);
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
  const testing::ScopedCwd cwd_{dir_ / ""};
  testing::ScopedEnv env_;
};

TEST_F(PrepareTest, LocalSourceResetsTheWorkDirectory) {
  WriteFile(".tessaloom/build/stale", "x");
  WriteFile(".tessaloom/keep", "x");
  Prepare(source("local", ""));
  EXPECT_FALSE(util::FileExists(".tessaloom/build"));
  EXPECT_TRUE(util::FileExists(".tessaloom/keep"));
  EXPECT_STREQ(std::getenv("SOURCE_DATE_EPOCH"), "0");
}

TEST_F(PrepareTest, UnknownTypesAreRefusedAfterTheReset) {
  for (const char* type : {"GitHub", "Tarball", "", "svn"}) {
    WriteFile(".tessaloom/build/stale", "x");
    EXPECT_EQ(testing::FatalOf([&] { Prepare(source(type, "o/r")); }), "unsupported source type") << type;
    EXPECT_FALSE(util::FileExists(".tessaloom/build")) << type;
  }
}

// Every type the schemas offer is one Prepare knows: each gets as far as its
// fetch (here to a closed port or a missing directory), never to the refusal.
TEST_F(PrepareTest, EverySchemaSourceTypeIsKnown) {
  env_.Set("TESSALOOM_GITHUB_URL", "file:///nonexistent-tessaloom/");
  env_.Set("TESSALOOM_GITLAB_URL", "file:///nonexistent-tessaloom/");
  for (std::string_view type : config::kSourceTypes) {
    std::string message;
    try {
      Prepare(source(std::string(type), "http://127.0.0.1:1/x"));
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_NE(message, "unsupported source type") << type;
  }
}

// The work directory and the binaries' directories are never reached
// through a link planted in them; a work directory that cannot be emptied
// ends the run instead of being cloned into half full.
TEST_F(PrepareTest, PlantedLinksAndStuckWorkDirectoryEndTheRun) {
  const testing::TempDir elsewhere;
  WriteFile(elsewhere / "build/keep", "x");
  config::AppConfig binary = source("binary", "");
  binary.Source.Binaries["amd64"] = {"http://127.0.0.1:1/never-asked", ""};
  binary.Install.Binary = "bin/hello";
  config::AppConfig outside = binary;
  outside.Install.Binary = "../../../escaped";
  struct Case {
    std::function<void()> plant;
    config::AppConfig app;
    std::string want;
  };
  const Case cases[] = {
      {[&] { ASSERT_EQ(::symlink(elsewhere.path().c_str(), ".tessaloom"), 0); }, source("local", ""),
       "work directory .tessaloom is a symbolic link"},
      {[&] {
         ASSERT_EQ(::mkdir("output", 0755), 0);
         ASSERT_EQ(::symlink(elsewhere.path().c_str(), "output/dist"), 0);
       },
       binary, "output/dist is a symbolic link"},
      {[&] {
         util::MkdirAll("output/dist", 0755);
         ASSERT_EQ(::symlink(elsewhere.path().c_str(), "output/dist/amd64"), 0);
       },
       binary, "output/dist/amd64 is a symbolic link"},
      {[&] {
         util::MkdirAll("output/dist/amd64", 0755);
         ASSERT_EQ(::symlink(elsewhere.path().c_str(), "output/dist/amd64/bin"), 0);
       },
       binary, "output/dist/amd64/bin is a symbolic link"},
      {[] {}, outside, "install.binary leads outside output/dist/amd64: ../../../escaped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    util::RemoveAll(".tessaloom");
    util::RemoveAll("output");
    c.plant();
    EXPECT_EQ(testing::FatalOf([&] { Prepare(c.app); }), c.want);
    EXPECT_EQ(testing::Names(elsewhere.path()), std::vector<std::string>{"build"});
    EXPECT_EQ(ReadFile(elsewhere / "build/keep"), "x");
  }
  EXPECT_FALSE(util::FileExists(dir_ / "../escaped"));

  util::RemoveAll(".tessaloom");
  WriteFile(".tessaloom/build/locked/f", "x");
  ASSERT_EQ(::chmod(".", 0777), 0);
  ASSERT_EQ(::chmod(".tessaloom/build", 0777), 0);
  ASSERT_EQ(::chmod(".tessaloom/build/locked", 0), 0);
  EXPECT_EQ(testing::InChildUnprivileged([&] { return testing::FatalOf([&] { Prepare(source("local", "")); }); }),
            "open .tessaloom/build/locked: permission denied");
}

TEST_F(PrepareTest, ClonesAndChecksOut) {
  const std::string base = dir_ / "remote";
  const std::string v1 = makeRepo(base + "/owner/repo");
  env_.Set("TESSALOOM_GITHUB_URL", "file://" + base + "/");
  env_.Set("TESSALOOM_GITLAB_URL", "file://" + base + "/");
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
    Prepare(source(c.type, c.url, c.ref));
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
    EXPECT_EQ(testing::FatalOf([&] { Prepare(source("git", c.url, c.ref)); }), c.want);
    EXPECT_EQ(util::FileExists(".tessaloom/build/VERSION"), c.cloned);
  }
  EXPECT_FALSE(util::FileExists(dir_ / "pwned"));
}

TEST_F(PrepareTest, ChildrenSeeEpochZero) {
  const std::string repo = dir_ / "repo";
  makeRepo(repo);
  // A hook of the clone is a child of git, itself a child of the tool.
  WriteFile(dir_ / "tmpl/hooks/post-checkout", "#!/bin/sh\necho \"$SOURCE_DATE_EPOCH\" > " + (dir_ / "epoch") + "\n", 0755);
  env_.Set("GIT_TEMPLATE_DIR", dir_ / "tmpl");
  Prepare(source("git", repo));
  env_.Set("GIT_TEMPLATE_DIR", std::nullopt);
  EXPECT_EQ(ReadFile(dir_ / "epoch"), "0\n");
}

// The clone gets a silence limit on HTTP transfers (less than a byte a second
// for a minute ends it), unless the user has set one; the tool's own
// environment stays as it was.
TEST_F(PrepareTest, CloneGetsASilenceLimitUnlessTheUserSetOne) {
  const std::string repo = dir_ / "repo";
  makeRepo(repo);
  WriteFile(dir_ / "tmpl/hooks/post-checkout",
            "#!/bin/sh\necho \"${GIT_HTTP_LOW_SPEED_LIMIT-unset} ${GIT_HTTP_LOW_SPEED_TIME-unset}\" > " +
                (dir_ / "limits") + "\n",
            0755);
  env_.Set("GIT_TEMPLATE_DIR", dir_ / "tmpl");
  struct Case {
    std::optional<std::string> limit, time;
    std::string seen;
  } cases[] = {
      {std::nullopt, std::nullopt, "1 60\n"},
      {"1000", std::nullopt, "1000 60\n"},
      {std::nullopt, "5", "1 5\n"},
      {"", "", " \n"},
  };
  for (const Case& c : cases) {
    env_.Set("GIT_HTTP_LOW_SPEED_LIMIT", c.limit);
    env_.Set("GIT_HTTP_LOW_SPEED_TIME", c.time);
    Prepare(source("git", repo));
    EXPECT_EQ(ReadFile(dir_ / "limits"), c.seen);
    EXPECT_EQ(std::getenv("GIT_HTTP_LOW_SPEED_LIMIT") != nullptr, c.limit.has_value());
    EXPECT_EQ(std::getenv("GIT_HTTP_LOW_SPEED_TIME") != nullptr, c.time.has_value());
  }
}

}  // namespace
}  // namespace tessaloom::source
