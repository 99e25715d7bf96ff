// Short repository names to clone addresses (see normalize.h).
#include "source/normalize.h"

#include "settings.h"

namespace tessaloom::source {

namespace {
// rfind starting at position 0 can only match at index 0, so this tests for a prefix without
// searching the rest of s.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

std::string normalizeGitHub(const std::string& address) {
  if (startsWith(address, "git@") || startsWith(address, "https://")) return address;
  // The base and the short name are joined with nothing between them, so any separating slash has
  // to come from the base address itself.
  return settings::GitHubBaseURL() + address;
}

std::string normalizeGitLab(const std::string& address) {
  if (startsWith(address, "https://")) return address;
  return settings::GitLabBaseURL() + address;
}

}  // namespace tessaloom::source
