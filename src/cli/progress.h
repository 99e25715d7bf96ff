// How generate shows what it is doing: step lines on standard error when a
// person watches it (standard error is a terminal), or when
// TESSALOOM_PROGRESS=1 asks for them (a CI log); nothing otherwise, so what a
// script captures stays as it was.
#pragma once
#include <memory>
#include <ostream>

#include "util/progress.h"

namespace tessaloom::cli {

enum class ProgressMode {
  kOff,
  kLines,     // one line per step and per finished download
  kTerminal,  // the same, with a download's bar redrawn in place
};

// TESSALOOM_PROGRESS "0" is off and "1" lines whatever standard error is;
// anything else (unset included) leaves it to whether it is a terminal.
ProgressMode progressMode(const char* env, bool terminal);

// The Progress for err (standard error) in mode.
std::unique_ptr<util::Progress> newProgress(ProgressMode mode, std::ostream& err);

// From TESSALOOM_PROGRESS and whether descriptor 2 is a terminal.
std::unique_ptr<util::Progress> progressForStderr(std::ostream& err);

}  // namespace tessaloom::cli
