// validate: checks one app configuration completely.
#include "cli/commands.h"
#include "util/errors.h"

namespace tessaloom::cli {

void runValidate(const Args&, std::ostream&) { throw util::Fatal("validate: not implemented yet"); }

}  // namespace tessaloom::cli
