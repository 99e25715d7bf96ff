// Running part of a test in a forked child: for limits (descriptors, file
// size) or a user that must not touch the test process itself.
#pragma once
#include <functional>
#include <string>

namespace tessaloom::testing {

// Runs fn in a child process and returns the text it returned, or how the
// child ended when it did not return ("child: exit status 3", "child:
// signal 11"). The child leaves with _exit: no test state of the parent is
// touched.
std::string InChild(const std::function<std::string()>& fn);

// The same as an unprivileged user: under root the child first becomes
// nobody (65534), so permission bits count; otherwise it stays who it is.
std::string InChildUnprivileged(const std::function<std::string()>& fn);

// Lowers the child's limit on open descriptors to n, then runs fn in it.
std::string InChildWithDescriptorLimit(unsigned n, const std::function<std::string()>& fn);

}  // namespace tessaloom::testing
