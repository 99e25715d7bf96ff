// Collecting a build result: copying a directory tree or one file into the
// distribution directory.
#pragma once
#include <string>

#include "util/result.h"

namespace tessaloom::source {

// Copies the contents of src (a directory) below dst: directories and files
// keep their permission bits, symbolic links are copied as the files they
// point to (never followed into directories, and nothing is written through
// a link). One directory of each side is open at a time, whatever the depth.
// Stops at the first error and returns it.
util::Error copyDir(const std::string& src, const std::string& dst);
// The same into the open directory dstFd; dst is its path, for messages.
util::Error copyDirInto(const std::string& src, int dstFd, const std::string& dst);
// Copies the file src (links followed) to dst, creating dst's missing parent
// directories (0755). A new dst gets src's permission bits; an existing one
// keeps its own; a link at dst is refused, not written through.
util::Error copyFile(const std::string& src, const std::string& dst);
// The same to name in the open directory dstDir (no parent is created); dst
// is its path, for messages.
util::Error copyFileAt(const std::string& src, int dstDir, const std::string& name, const std::string& dst);

}  // namespace tessaloom::source
