// generate: prepares the source, builds and writes the packaging files.
#include "cli/commands.h"
#include "util/errors.h"

namespace tessaloom::cli {

void runGenerate(const Args&, std::ostream&) { throw util::Fatal("generate: not implemented yet"); }

}  // namespace tessaloom::cli
