// Completing short repository names for the github and gitlab source types.
#include <gtest/gtest.h>

#include <cstdlib>

#include "source/normalize.h"
#include "support/scoped_env.h"

namespace tessaloom::source {
namespace {

TEST(NormalizeTest, GitHubAndGitLab) {
  testing::ScopedEnv env;
  env.Set("TESSALOOM_GITHUB_URL", std::nullopt);
  env.Set("TESSALOOM_GITLAB_URL", std::nullopt);
  struct Case {
    const char* in;
    const char* github;
    const char* gitlab;
  };
  const Case cases[] = {
      {"owner/repo", "https://github.com/owner/repo", "https://gitlab.com/owner/repo"},
      {"https://example.org/a/b.git", "https://example.org/a/b.git", "https://example.org/a/b.git"},
      {"git@github.com:o/r.git", "git@github.com:o/r.git", "https://gitlab.com/git@github.com:o/r.git"},
      {"http://example.org/a", "https://github.com/http://example.org/a", "https://gitlab.com/http://example.org/a"},
      {"ssh://git@example.org/a", "https://github.com/ssh://git@example.org/a",
       "https://gitlab.com/ssh://git@example.org/a"},
      {"HTTPS://example.org/a", "https://github.com/HTTPS://example.org/a", "https://gitlab.com/HTTPS://example.org/a"},
      {"", "https://github.com/", "https://gitlab.com/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalizeGitHub(c.in), c.github) << c.in;
    EXPECT_EQ(normalizeGitLab(c.in), c.gitlab) << c.in;
  }
}

TEST(NormalizeTest, BaseAddressesFromEnvironment) {
  testing::ScopedEnv env;
  env.Set("TESSALOOM_GITHUB_URL", "file:///srv/gh/");
  env.Set("TESSALOOM_GITLAB_URL", "file:///srv/gl/");
  EXPECT_EQ(normalizeGitHub("o/r"), "file:///srv/gh/o/r");
  EXPECT_EQ(normalizeGitLab("o/r"), "file:///srv/gl/o/r");
  EXPECT_EQ(normalizeGitHub("https://h/o/r"), "https://h/o/r");
  EXPECT_EQ(normalizeGitLab("git@h:o/r"), "file:///srv/gl/git@h:o/r");
}

}  // namespace
}  // namespace tessaloom::source
