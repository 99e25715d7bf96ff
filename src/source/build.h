// Per-architecture builds: the user's build command runs once per
// architecture, told which one through TESSA_ARCH and TESSA_OS, and its
// result (a directory tree or one file) is gathered into <output>/dist/<arch>.
#pragma once
#include <string>

#include "config/records.h"
#include "util/progress.h"

namespace tessaloom::source {

// Runs the build of arch and replaces <output>/dist/<arch> with its result,
// telling progress the command as it starts. Every failure is fatal
// (util::Fatal).
void BuildForArch(const std::string& arch, config::AppConfig app, util::Progress& progress = util::NoProgress());

}  // namespace tessaloom::source
