// init: writes a starter app configuration or the system configuration.
#include "cli/commands.h"
#include "util/errors.h"

namespace tessaloom::cli {

void runInit(const Args&, std::ostream&) { throw util::Fatal("init: not implemented yet"); }

}  // namespace tessaloom::cli
