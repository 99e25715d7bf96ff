// Writing a directory tree as a tar archive (POSIX pax, uncompressed), the
// same bytes for the same tree: entries in byte-wise name order, owned by
// root, all with one modification time. The packaging files of rpm,
// makepkg and flatpak-builder take the files a package installs as such an
// archive, which each of them unpacks itself.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tessaloom::archive {

// Writes every directory and regular file below the open directory dirFd
// (shown: its path, for messages) to out, each named "<prefix>/<its path
// below dirFd>" with its permission bits, modified at mtime (seconds since
// the epoch). The archive's bytes go to sink, in order; its error ends the
// writing. A link or a special file in the tree is refused ("<path>: not a
// regular file"). One directory is open at a time, whatever the depth.
using TarSink = std::function<util::Error(std::string_view)>;
util::Error WriteTarOfTree(int dirFd, const std::string& shown, const std::string& prefix, const TarSink& sink,
                           int64_t mtime);

}  // namespace tessaloom::archive
