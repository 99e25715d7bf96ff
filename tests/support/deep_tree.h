// Directory chains deeper than PATH_MAX, made and checked one directory
// descriptor at a time (no path to them fits in one system call).
#pragma once
#include <string>

namespace tessaloom::testing {

// Makes dir (which must not exist) holding depth nested directories called
// name, the last one holding the file "leaf" with content. Throws on failure.
void MakeDeepTree(const std::string& dir, int depth, const std::string& content, const std::string& name = "d");

// How many nested directories called name dir holds, and the content of
// "leaf" at the bottom ("" when there is none): "<depth>:<content>".
std::string DescribeDeepTree(const std::string& dir, const std::string& name = "d");

}  // namespace tessaloom::testing
