// Whether an app configuration is complete and consistent, licence included.
#pragma once
#include "config/records.h"

namespace tessaloom::config {

// Returns when every rule holds; the first violated rule ends the run with a
// fatal error (util::Fatal) naming it. May download the SPDX lists.
void Validate(AppConfig app);

}  // namespace tessaloom::config
