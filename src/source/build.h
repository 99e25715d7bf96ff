// Per-architecture builds: the user's build command runs once per
// architecture, told which one through TESSA_ARCH and TESSA_OS, and its
// result (a directory tree or one file) is gathered into <output>/dist/<arch>.
#pragma once
#include <string>

#include "config/records.h"
#include "util/result.h"

namespace tessaloom::source {

// Runs the build of arch and replaces <output>/dist/<arch> with its result.
// Every failure is fatal (util::Fatal).
void BuildForArch(const std::string& arch, config::AppConfig app);

// Copies the contents of src (a directory) below dst: directories and files
// keep their permission bits, symbolic links are copied as the files they
// point to. Stops at the first error and returns it.
util::Error copyDir(const std::string& src, const std::string& dst);
// Copies the file src (links followed) to dst, creating dst's missing parent
// directories (0755). A new dst gets src's permission bits; an existing one
// keeps its own.
util::Error copyFile(const std::string& src, const std::string& dst);

}  // namespace tessaloom::source
