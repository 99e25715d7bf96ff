// Finding and reading configuration files, and filling an app
// configuration's gaps from the system configuration.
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

// Fills OutputDir, Architectures and the maintainer from the system values
// where the app configuration leaves them empty.
void ApplySystemDefaults(AppConfig& app, const SystemConfig& system);

// The starter values that init writes.
AppConfig DefaultAppConfig();

}  // namespace tessaloom::config
