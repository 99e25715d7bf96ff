// Reading a small file the user names (a configuration file) in bounded time
// and memory: only a regular file is read, never a FIFO, device or directory,
// also when a symbolic link leads to one, and never more than a given size.
#pragma once
#include <cstddef>
#include <string>

#include "util/result.h"

namespace tessaloom::util {

// The whole regular file at path, at most max bytes. Errors:
//   "open <path>: <reason>"             it cannot be opened (the errno is kept)
//   "read <path>: is a directory"       a directory
//   "read <path>: not a regular file"   a FIFO, socket or device
//   "read <path>: larger than 4 MiB"    more than max bytes (max = 4 MiB here)
//   "read <path>: <reason>"             reading failed
Result<std::string> ReadRegularFile(const std::string& path, size_t max);

// max as the text "4 MiB", "12 KiB" or "100 bytes".
std::string SizeText(size_t max);

}  // namespace tessaloom::util
