// Where a path leads, whether or not it exists yet: two paths that name the
// same place (through links, "..", or a relative start) resolve to the same
// text, so containment can be decided before anything is created.
#pragma once
#include <string>

namespace tessaloom::util {

// The absolute path with every symbolic link of its existing part resolved
// (a dangling link too: its target is where a file made through it would
// go); the part that does not exist is appended as written and cleaned.
// ".." takes back the element resolved before it, as the system does. After
// 40 links the rest is taken as written, as the system would refuse it.
std::string Resolve(const std::string& path);

}  // namespace tessaloom::util
