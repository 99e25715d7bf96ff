// Values the tool needs that are neither the user's configuration nor flags:
// download addresses, service base addresses, fixed placeholders. The
// addresses can be pointed elsewhere through the environment (mirrors,
// machines without internet, tests).
#pragma once
#include <cstdlib>
#include <string>

namespace tessaloom::settings {

inline std::string envOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string(fallback);
}

// The SPDX project's published licence and exception lists.
inline std::string SPDXLicensesURL() {
  return envOr("TESSALOOM_SPDX_LICENSES_URL",
               "https://raw.githubusercontent.com/spdx/license-list-data/master/json/licenses.json");
}
inline std::string SPDXExceptionsURL() {
  return envOr("TESSALOOM_SPDX_EXCEPTIONS_URL",
               "https://raw.githubusercontent.com/spdx/license-list-data/master/json/exceptions.json");
}

// A base address the repository name is appended to: it ends in "/" however
// the user wrote it, so "file:///srv/git" completes to "file:///srv/git/o/r".
inline std::string asBase(std::string url) {
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

// Base addresses that complete short repository names (owner/repo).
inline std::string GitHubBaseURL() { return asBase(envOr("TESSALOOM_GITHUB_URL", "https://github.com/")); }
inline std::string GitLabBaseURL() { return asBase(envOr("TESSALOOM_GITLAB_URL", "https://gitlab.com/")); }

// The reverse-domain prefix of Flatpak app ids.
inline constexpr const char* kFlatpakAppIDPrefix = "org.example";
// The Flatpak runtime branch used when the configuration names none.
inline constexpr const char* kFlatpakRuntimeVersion = "23.08";
// The Flatpak runtime and SDK used when the configuration names none.
inline constexpr const char* kFlatpakRuntime = "org.freedesktop.Platform";
inline constexpr const char* kFlatpakSDK = "org.freedesktop.Sdk";

// The maintainer e-mail address of the starter app configuration.
inline constexpr const char* kStarterEmail = "you@example.com";

}  // namespace tessaloom::settings
