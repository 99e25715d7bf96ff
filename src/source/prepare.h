// Making the application's source available before the builds: a git clone,
// an unpacked tarball, prebuilt binaries per architecture, or nothing for a
// source that is the current directory.
#pragma once
#include <string>

#include "config/records.h"
#include "util/progress.h"

namespace tessaloom::source {

// Sets SOURCE_DATE_EPOCH=0 for every later child, resets the work directory
// and fetches the source by its type, telling progress as each step starts.
// Every failure is fatal (util::Fatal).
void Prepare(config::AppConfig app, util::Progress& progress = util::NoProgress());

}  // namespace tessaloom::source
