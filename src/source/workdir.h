// The tool's directories: the work directory, where a cloned or unpacked
// source lies (relative to the tool's current directory, emptied by every
// preparation, kept afterwards), and the per-architecture output. Neither is
// ever reached through a symbolic link planted in it.
#pragma once
#include <string>

#include "util/fs.h"

namespace tessaloom::source {

// ".tessaloom/build"
std::string BuildWorkDir();

// Empties the work directory ".tessaloom/build" (a link there is removed as
// itself, nothing below it is followed) and makes ".tessaloom" when it is
// missing. A ".tessaloom" that is a symbolic link is refused ("work directory
// .tessaloom is a symbolic link"); every failure is fatal.
void ResetBuildWorkDir();

// <output>/dist/<arch>: where an architecture's executable or build result
// goes. An architecture name that is not one plain path element ("", ".",
// "..", anything with "/" or a NUL byte) would lead elsewhere and ends the
// run ("invalid architecture name: <name>").
std::string distDir(const std::string& outputDir, const std::string& arch);

// Opens <output>/dist/<arch> for the tool's writes. <output> is taken as
// configured (created when missing, a link there followed: the user's
// choice); "dist" and <arch> below it are created when missing and refused
// when they are symbolic links ("<path> is a symbolic link"). With emptied,
// everything <arch> held is removed first. Failures are fatal, their text
// prefixed with what.
util::UniqueFd openDistDir(const std::string& outputDir, const std::string& arch, bool emptied,
                           const std::string& what);

// Where install.binary goes below the open distribution directory distFd
// (dist: its path): the directory that holds it, created when missing and
// never through a link, and its name there. Fatal, prefixed with what, when
// it leads outside ("install.binary leads outside <dist>: <binary>").
struct BinaryPlace {
  util::UniqueFd dir;
  std::string name;  // "." when install.binary names the directory itself
  std::string path;  // <dist>/<install.binary>, for messages
};
BinaryPlace openBinaryPlace(int distFd, const std::string& dist, const std::string& binary, const std::string& what);

// True when inner is outer or lies below it (both cleaned, same start).
bool within(const std::string& inner, const std::string& outer);

}  // namespace tessaloom::source
