// Reading the system and the app configuration files.
#pragma once
#include <string>
#include <utility>

#include "config/records.h"
#include "util/result.h"

namespace tessaloom::config {

// The system configuration at path over the defaults. Always a usable record,
// also together with an error (unreadable file, bad JSON, a wrong kind).
std::pair<SystemConfig, util::Error> LoadSystemConfig(const std::string& path);

// The app configuration at path: JSON when the name ends in exactly ".json",
// YAML otherwise. Any failure is fatal (util::Fatal).
AppConfig LoadAppConfig(const std::string& path);

}  // namespace tessaloom::config
