// Collecting a build result: copying a directory tree or one file into the
// distribution directory.
#pragma once
#include <string>

#include "util/result.h"

namespace tessaloom::source {

// Copies the contents of src (a directory) below dst: directories and files
// keep their permission bits, symbolic links are copied as the files they
// point to. Stops at the first error and returns it.
util::Error copyDir(const std::string& src, const std::string& dst);
// Copies the file src (links followed) to dst, creating dst's missing parent
// directories (0755). A new dst gets src's permission bits; an existing one
// keeps its own.
util::Error copyFile(const std::string& src, const std::string& dst);

}  // namespace tessaloom::source
