// The git child's extra environment (see git_env.h).
#include "source/git_env.h"

#include <cstdlib>

namespace tessaloom::source {

// The fixed NAME=value pairs for git's HTTP stall limit; the loop below turns each one into an
// environment entry unless the user already has that variable.
std::vector<std::string> gitTransferEnv() {
  static const std::pair<const char*, const char*> kLimits[] = {
      {"GIT_HTTP_LOW_SPEED_LIMIT", "1"},
      {"GIT_HTTP_LOW_SPEED_TIME", "60"},
  };
  std::vector<std::string> env;
  for (const auto& [name, value] : kLimits) {
    // getenv returns null only for an unset variable, so a variable set even to an empty string
    // gets no entry here and keeps the user's value.
    if (!std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

}  // namespace tessaloom::source
