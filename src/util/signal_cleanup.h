// Temporary files that must not outlive a run ended by a signal (Ctrl-C, a
// CI job cancelled, a closed terminal). A fixed table of paths, claimed and
// released with atomics only, is read by a handler for SIGINT, SIGTERM and
// SIGHUP: it unlinks every path in the table, restores the signal's default
// action and raises the signal again, so the process still ends by it. The
// handler neither allocates nor locks: unlink, signal and raise are
// async-signal-safe.
#pragma once
#include <string>

namespace tessaloom::util {

// Adds path (taken as given, relative to the working directory, which the
// tool never changes) and returns its slot for UnregisterSignalCleanup, or
// -1 when the table is full or the path too long: such a file is then only
// not removed on a signal. The first call installs the handler, for each of
// the signals whose action is still the default (one ignored, for instance
// under nohup, or handled by someone else stays so).
int RegisterSignalCleanup(const std::string& path);

// Frees a slot (-1 is ignored). Call it once the file is gone or renamed.
void UnregisterSignalCleanup(int slot);

}  // namespace tessaloom::util
