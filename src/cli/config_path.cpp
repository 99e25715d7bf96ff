// The system configuration search: XDG_CONFIG_HOME first, then HOME/.config.
#include "cli/config_path.h"

#include <cstdlib>

#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::cli {

// Returns the per-user config path: XDG_CONFIG_HOME/tessaloom/config.json if that variable is
// non-empty and the file exists, otherwise the same under HOME/.config, otherwise "".
std::string resolveSystemConfigPath() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    std::string p = util::Join({xdg, "tessaloom", "config.json"});
    if (util::FileExists(p)) return p;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::string p = util::Join({home, ".config", "tessaloom", "config.json"});
    if (util::FileExists(p)) return p;
  }
  return "";
}

}  // namespace tessaloom::cli
