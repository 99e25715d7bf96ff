// Loading the app configuration for a command (see app_config.h).
#include "cli/app_config.h"

#include "config/load.h"

namespace tessaloom::cli {

config::AppConfig loadAppConfig(const std::string& path, std::ostream& err) {
  config::AppLoad load = config::LoadAppConfig(path);
  for (const std::string& warning : load.warnings) err << warning << "\n";
  err.flush();
  return std::move(load.config);
}

}  // namespace tessaloom::cli
