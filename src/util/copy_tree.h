// Copying a directory tree or one file: a build result into the
// distribution directory, a tree a package installs beside its packaging
// files.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

#include "util/result.h"

namespace tessaloom::util {

// Copies the contents of src (a directory) below dst: directories and files
// keep their permission bits, symbolic links are copied as the files they
// point to (never followed into directories, and nothing is written through
// a link). One directory of each side is open at a time, whatever the depth.
// Stops at the first error and returns it.
Error copyDir(const std::string& src, const std::string& dst);
// The same into the open directory dstFd; dst is its path, for messages.
Error copyDirInto(const std::string& src, int dstFd, const std::string& dst);
// Copies the file src (links followed) to dst, creating dst's missing parent
// directories (0755). A new dst gets src's permission bits; an existing one
// keeps its own; a link at dst is refused, not written through.
Error copyFile(const std::string& src, const std::string& dst);
// The same to name in the open directory dstDir (no parent is created); dst
// is its path, for messages.
Error copyFileAt(const std::string& src, int dstDir, const std::string& name, const std::string& dst);

// How CopyTreeAt treats what it copies.
struct CopyRules {
  // The permission bits a copied regular file or directory gets, from its
  // source's (st_mode & 07777); exactly those, whatever the umask.
  std::function<mode_t(mode_t)> fileMode;
  std::function<mode_t(mode_t)> dirMode;
  // A symbolic link is copied as the file it leads to only while that stays
  // below the top of the copied tree: "<path> leads outside <top>" else, and
  // "<path>: not a regular file" for one leading to a directory.
  // At most maxEntries files and directories: "<top>: more than <n> files".
  size_t maxEntries = 100000;
};

// Copies the contents of the open directory srcFd into the open directory
// dstFd, which should be empty, by rules; src and dst are their paths, for
// messages. Special files are refused ("<path>: not a regular file").
Error CopyTreeAt(int srcFd, const std::string& src, int dstFd, const std::string& dst, const CopyRules& rules);

}  // namespace tessaloom::util
