// The tool's directories: the work directory, where a cloned or unpacked
// source lies (relative to the tool's current directory, emptied by every
// preparation, kept afterwards), and the per-architecture output.
#pragma once
#include <string>

namespace tessaloom::source {

// ".tessaloom/build"
std::string BuildWorkDir();

// <output>/dist/<arch>: where an architecture's executable or build result
// goes. An architecture name that is not one plain path element ("", ".",
// "..", anything with "/") would lead elsewhere and ends the run
// ("invalid architecture name: <name>").
std::string distDir(const std::string& outputDir, const std::string& arch);

}  // namespace tessaloom::source
