// Completing short repository names ("owner/repo") into addresses git can
// clone, for the "github" and "gitlab" source types.
#pragma once
#include <string>

namespace tessaloom::source {

// Addresses beginning with "git@" or "https://" stay as they are; anything
// else gets the GitHub base address (settings, TESSALOOM_GITHUB_URL, with a
// closing "/" added when it has none) in front.
std::string normalizeGitHub(const std::string& address);
// Only "https://" addresses stay as they are; anything else, "git@" forms
// included, gets the GitLab base address (TESSALOOM_GITLAB_URL) in front.
std::string normalizeGitLab(const std::string& address);

}  // namespace tessaloom::source
