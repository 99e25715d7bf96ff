// The files a family's packaging files install, put beside them so that the
// family's own tool finds them in that directory alone: each architecture's
// executable as <name>-<arch>, the icon as <name>.png or <name>.svg and the
// licence file as LICENSE (Debian carries its text in debian/copyright
// instead). Each is copied through a temporary file and a rename.
#pragma once
#include <string>
#include <vector>

#include "packaging/context.h"
#include "packaging/inputs.h"

namespace tessaloom::packaging {

// Stages the files of ctx's family into dir (which exists) and records
// their digests in ctx. Gives the paths written, in order. Throws
// util::Fatal.
std::vector<std::string> StageInputs(Context& ctx, std::string_view family, const Inputs& in, const std::string& dir);

}  // namespace tessaloom::packaging
