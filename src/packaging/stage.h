// The files a family's packaging files install, put beside them so that the
// family's own tool finds them in that directory alone: each architecture's
// executable as <name>-<arch>, the icon as <name>.png or <name>.svg and the
// licence file as LICENSE (Debian carries its text in debian/copyright
// instead), and each install.files entry, per architecture, as
// extra/<arch>/<its destination without the leading "/">: a tree Debian
// installs as it is, and the other families take packed as
// <name>-extra-<arch>.tar (the same paths under "extra/", modified at the
// run's time). Each file is copied through a temporary file and a rename.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "packaging/context.h"
#include "packaging/inputs.h"

namespace tessaloom::packaging {

// Stages the files of ctx's family into dir (which exists) and records
// their digests in ctx. Gives the paths written, in order. Throws
// util::Fatal.
// The directory beside the packaging files that holds install.files.
inline constexpr const char* kExtraDir = "extra";

std::vector<std::string> StageInputs(Context& ctx, std::string_view family, const Inputs& in, const std::string& dir,
                                     int64_t mtime);

}  // namespace tessaloom::packaging
