// The Progress that shows nothing (see progress.h).
#include "util/progress.h"

namespace tessaloom::util {

Progress& NoProgress() {
  static Progress none;
  return none;
}

}  // namespace tessaloom::util
