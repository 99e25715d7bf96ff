// Filling an app configuration's gaps from the system configuration, and the
// starter values that init writes.
#pragma once
#include "config/records.h"

namespace tessaloom::config {

// Fills OutputDir, Architectures and the maintainer from the system values
// where the app configuration leaves them empty.
void ApplySystemDefaults(AppConfig& app, const SystemConfig& system);

// The starter values that init writes.
AppConfig DefaultAppConfig();

}  // namespace tessaloom::config
