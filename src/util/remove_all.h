// Removing a whole tree without following a link anywhere in it: a link is
// removed as itself. The walk is a loop over one open directory at a time
// (util/dir_stack.h), so neither the depth of the tree nor the length of its
// paths is limited by the stack, the descriptor limit or PATH_MAX.
#pragma once
#include <string>

#include "util/result.h"

namespace tessaloom::util {

// Removes path and everything below it. A link as the last element of path
// is removed, not followed; an absent path is no error. Stops at the first
// failure and returns it: "lstat", "open", "readdirent" or "unlinkat" with
// the path concerned and the system's reason.
Error RemoveAll(const std::string& path);

// The same for name in the open directory dirFd (AT_FDCWD: the current
// one); shown is its path in messages.
Error RemoveAllAt(int dirFd, const std::string& name, const std::string& shown);

}  // namespace tessaloom::util
