// Directories a program makes for itself inside a directory chosen by its
// user: the user's directory is taken as it is (a link there is their
// choice), but nothing below it is followed when it is a symbolic link, so a
// link planted in the tree cannot send the program's writes or removals
// elsewhere.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "util/fs.h"
#include "util/result.h"

namespace tessaloom::util {

// Opens the directory rel (slash-separated) below the open directory baseFd,
// creating each missing element with mode (before the umask); base is
// baseFd's path, for messages. Errors "<path> is a symbolic link",
// "mkdir <path>: <reason>" ("not a directory" for another kind of file),
// "open <path>: <reason>", and "<path>: leads outside <base>" for a ".."
// element.
Result<UniqueFd> OpenDirBeneath(int baseFd, const std::string& base, std::string_view rel, mode_t mode);

// The same below the directory base ("" is the current one), which is
// created as MkdirAll does (links followed) when it is missing.
Result<UniqueFd> MakeDirBeneath(const std::string& base, std::string_view rel, mode_t mode);

}  // namespace tessaloom::util

namespace tessaloom::util {

// Opens rel below the open directory dirFd for reading, as openat2 with
// RESOLVE_BENEATH does it: a symbolic link on the way is followed only while
// it stays below dirFd, so a file handed over by a build or a project cannot
// lead the reader to the rest of the system. dir is dirFd's path, for
// messages. directory asks for a directory, reached through no link at all
// (the directories of a tree the program writes). Errors "open <path>:
// <reason>" (errnum ENOENT when nothing is there), "<path> leads outside
// <dir>", "<path> holds a symbolic link", "<path>: not a regular file".
Result<UniqueFd> OpenInside(int dirFd, const std::string& dir, std::string_view rel, bool directory = false);

// The same for a name that may be a regular file or a directory (a link
// on the way, or at the end, followed while it stays below dirFd): the
// directory is opened for reading its entries. Errors as OpenInside's, and
// "<path>: not a regular file or directory".
struct OpenedInside {
  UniqueFd fd;
  bool directory = false;
};
Result<OpenedInside> OpenFileOrDirInside(int dirFd, const std::string& dir, std::string_view rel);

}  // namespace tessaloom::util
