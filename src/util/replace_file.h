// Writing a whole file in one step: the content goes to a temporary file
// beside the destination, which is then renamed over it. A reader never sees
// half a file, a failed write leaves the old file as it was, and a link at
// the destination is replaced, never followed.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "util/result.h"

namespace tessaloom::util {

// What a file being replaced does with its own permission bits.
enum class OldMode {
  kKeep,     // a regular file keeps them; only a new one gets the mode given
  kReplace,  // the file always gets the mode given
};

// The permission bits a written file gets. mode is reduced by the umask,
// as open() does with it.
struct WriteMode {
  mode_t mode = 0644;
  OldMode old = OldMode::kKeep;
};

// Replaces the content of path (in an existing directory) with data. Errors
// name path, never the temporary file: "open <path>: is a directory" when
// path is a directory, else "open", "chmod", "write", "close" or "rename"
// with the system's reason. Nothing is left behind on failure.
Error ReplaceFile(const std::string& path, std::string_view data, WriteMode mode = {});

// Writes a new file at path (in an existing directory) with data and mode
// (before the umask), the same way: the content goes to a temporary file,
// which is then linked at path only if nothing is there, not even a dangling
// link. So a reader never sees half a file and a failed write leaves nothing.
// Errors name path: "open <path>: file exists" (errnum EEXIST) when the name
// is taken, else "open", "write" or "link" with the system's reason.
Error WriteNewFile(const std::string& path, std::string_view data, mode_t mode);

}  // namespace tessaloom::util
