// Writing the packaging files of a target: every file they install is found
// first (inputs.h), then each family's copies are staged beside its files
// (stage.h) and the rows of targets.h are rendered in order, each from its
// template over the Context of its family. A failure is a fatal error and
// ends the run at that file. progress is told as each family's files begin;
// the paths written (staged copies and packaging files, in the order
// written) are handed back.
#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "config/records.h"
#include "util/progress.h"

namespace tessaloom::packaging {

using Time = std::chrono::system_clock::time_point;

// Every file of the command-line target; an unknown target writes nothing.
std::vector<std::string> Generate(std::string_view target, Time now, const config::AppConfig& app,
                                  util::Progress& progress = util::NoProgress());
// Every file of one family.
std::vector<std::string> GenerateFamily(std::string_view family, Time now, const config::AppConfig& app,
                                        util::Progress& progress = util::NoProgress());

// The Fedora and openSUSE .spec files, the Debian directory and the PKGBUILD.
void Native(Time now, const config::AppConfig& app);
// The Flatpak manifest.
void Flatpak(Time now, const config::AppConfig& app);
// The Debian directory alone.
void Debian(Time now, const config::AppConfig& app);

}  // namespace tessaloom::packaging
