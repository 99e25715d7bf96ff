// What a run is doing, for a person watching it. The code that does the work
// (downloads, builds, the packaging writers) tells a Progress as each step
// starts; the command layer decides whether and how that is shown. The base
// class shows nothing, and it is what every caller gets unless it is handed
// another: nothing below the command layer prints on its own.
#pragma once
#include <string_view>

namespace tessaloom::util {

class Progress {
 public:
  virtual ~Progress() = default;

  // A step begins ("fetching <url>", "building <arch>: <command>"). Text
  // from the input goes in as it is: the one who shows it makes it printable.
  virtual void Step(std::string_view) {}
  // A download's body: begun, moved on, ended whole. received counts bytes
  // so far; total is the length the server announced, -1 when it gave none.
  virtual void TransferStarted(long long /*total*/) {}
  virtual void Transferred(unsigned long long /*received*/, long long /*total*/) {}
  virtual void TransferEnded(unsigned long long /*received*/) {}
  // A file the run wrote, told once the run has succeeded.
  virtual void Wrote(std::string_view /*path*/) {}
};

// The Progress that shows nothing.
Progress& NoProgress();

}  // namespace tessaloom::util
