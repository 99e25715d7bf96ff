// spdx update: downloads the SPDX lists again.
#include "cli/commands.h"
#include "util/errors.h"

namespace tessaloom::cli {

void runSPDX(const Args&, std::ostream&) { throw util::Fatal("spdx: not implemented yet"); }

}  // namespace tessaloom::cli
