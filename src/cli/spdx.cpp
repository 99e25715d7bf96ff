// spdx update: downloads the SPDX lists again, replacing the cached copies.
#include "cli/commands.h"
#include "license/spdx_cache.h"
#include "util/errors.h"

namespace tessaloom::cli {

void runSPDX(const Args& args, std::ostream& out) {
  // Only the first argument is looked at; anything after "update" is ignored.
  if (args.empty() || args[0] != "update") throw util::Exit(1, "Usage: tessaloom spdx update\n", "");
  if (util::Error err = license::UpdateSPDXData()) throw util::Fatal(*err);
  out << "SPDX license list updated\n";
}

}  // namespace tessaloom::cli
