// The app configuration as the commands that read it load it.
#pragma once
#include <ostream>
#include <string>

#include "config/records.h"

namespace tessaloom::cli {

// Loads the app configuration at path (config::LoadAppConfig) and writes the
// warnings loading found to err at once, so they come before anything else
// the command prints, its children's output included.
config::AppConfig loadAppConfig(const std::string& path, std::ostream& err);

}  // namespace tessaloom::cli
