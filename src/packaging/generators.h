// Writing the packaging files of a target: every file they install is found
// first (inputs.h), then each family's copies are staged beside its files
// (stage.h) and the rows of targets.h are rendered in order, each from its
// template over the Context of its family. A failure is a fatal error and
// ends the run at that file.
#pragma once
#include <chrono>
#include <string_view>

#include "config/records.h"

namespace tessaloom::packaging {

using Time = std::chrono::system_clock::time_point;

// Every file of the command-line target; an unknown target writes nothing.
void Generate(std::string_view target, Time now, const config::AppConfig& app);
// Every file of one family.
void GenerateFamily(std::string_view family, Time now, const config::AppConfig& app);

// The Fedora and openSUSE .spec files, the Debian directory and the PKGBUILD.
void Native(Time now, const config::AppConfig& app);
// The Flatpak manifest.
void Flatpak(Time now, const config::AppConfig& app);
// The Debian directory alone.
void Debian(Time now, const config::AppConfig& app);

}  // namespace tessaloom::packaging
