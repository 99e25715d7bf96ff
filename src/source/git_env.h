// What the git child is given beyond the tool's own environment.
#pragma once
#include <string>
#include <vector>

namespace tessaloom::source {

// A silence limit for git's HTTP(S) transfers, as NAME=value entries:
// GIT_HTTP_LOW_SPEED_LIMIT=1 and GIT_HTTP_LOW_SPEED_TIME=60, so a server
// sending less than a byte a second for a minute ends the clone instead of
// hanging the run (the same bound as the tool's own downloads). A variable
// the user has set, even to nothing, is left to the user.
std::vector<std::string> gitTransferEnv();

}  // namespace tessaloom::source
