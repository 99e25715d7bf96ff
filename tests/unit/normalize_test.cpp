// Completing short repository names for the github and gitlab source types.
#include <gtest/gtest.h>

#include <cstdlib>

#include "source/normalize.h"
#include "support/scoped_env.h"

namespace tessaloom::source {
namespace {

// Both variables are unset, so the built-in bases apply.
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
  // A base written with or without its closing "/" completes the same way.
  for (const char* slash : {"/", ""}) {
    // A fresh ScopedEnv on each pass restores both variables before the next base is set.
    testing::ScopedEnv env;
    env.Set("TESSALOOM_GITHUB_URL", std::string("file:///srv/gh") + slash);
    env.Set("TESSALOOM_GITLAB_URL", std::string("file:///srv/gl") + slash);
    struct Case {
      const char* in;
      const char* github;
      const char* gitlab;
    };
    // With a base from the environment the same rules hold: https addresses, and git@ forms on the
    // GitHub side only, pass through; anything else is appended to the base.
    const Case cases[] = {
        {"o/r", "file:///srv/gh/o/r", "file:///srv/gl/o/r"},
        {"owner/repo.git", "file:///srv/gh/owner/repo.git", "file:///srv/gl/owner/repo.git"},
        {"https://h/o/r", "https://h/o/r", "https://h/o/r"},
        {"git@h:o/r", "git@h:o/r", "file:///srv/gl/git@h:o/r"},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(normalizeGitHub(c.in), c.github) << c.in << " base ending in '" << slash << "'";
      EXPECT_EQ(normalizeGitLab(c.in), c.gitlab) << c.in << " base ending in '" << slash << "'";
    }
  }
  // Only one "/" is added: a base ending in several keeps them as written.
  testing::ScopedEnv env;
  // The GitLab base carries a port and no closing "/", so exactly one "/" is put between it and
  // the name.
  env.Set("TESSALOOM_GITHUB_URL", "http://mirror.example//");
  env.Set("TESSALOOM_GITLAB_URL", "http://mirror.example:8080");
  EXPECT_EQ(normalizeGitHub("o/r"), "http://mirror.example//o/r");
  EXPECT_EQ(normalizeGitLab("o/r"), "http://mirror.example:8080/o/r");
}

}  // namespace
}  // namespace tessaloom::source
