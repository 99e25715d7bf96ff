// Where the per-user system configuration lives.
#pragma once
#include <string>

namespace tessaloom::cli {

// XDG_CONFIG_HOME/tessaloom/config.json when it exists, else
// HOME/.config/tessaloom/config.json when it exists, else "".
std::string resolveSystemConfigPath();

}  // namespace tessaloom::cli
