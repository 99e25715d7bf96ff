// Storing one prebuilt executable per architecture.
#pragma once
#include <string>

#include "util/progress.h"

namespace tessaloom::source {

// Downloads url (checked against sha256 when not empty) to dir/name with
// mode 0755, telling progress how it goes. Every failure is fatal
// (util::Fatal).
void fetchBinary(const std::string& url, const std::string& sha256, const std::string& dir,
                 const std::string& name, util::Progress& progress = util::NoProgress());

}  // namespace tessaloom::source
