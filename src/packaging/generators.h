// The target generators: each writes its packaging files under
// <output>/packaging/<target>/.
#pragma once
#include <chrono>

#include "config/records.h"

namespace tessaloom::packaging {

using Time = std::chrono::system_clock::time_point;

// Fedora and openSUSE specs, the Debian directory and the PKGBUILD.
void Native(Time now, config::AppConfig app);
// The Flatpak manifest.
void Flatpak(Time now, config::AppConfig app);

}  // namespace tessaloom::packaging
