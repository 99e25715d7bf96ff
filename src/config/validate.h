// Whether an app configuration is complete and consistent, licence included.
#pragma once
#include <functional>

#include "config/records.h"
#include "license/spdx_list.h"
#include "util/result.h"

namespace tessaloom::config {

// Where the known licence identifiers come from: the caller decides (the
// command line passes the cached SPDX lists, which may be downloaded first).
using LicenseListLoader = std::function<util::Result<license::SPDXList>()>;

// Returns when every rule holds; the first violated rule ends the run with a
// fatal error (util::Fatal) naming it. Calls loadLicenses once the names are
// known to be safe as paths; its error is reported like a violated rule. The
// spellings the packaging tools demand (names.h) are checked after the rest,
// then install.files, package.depends and the Flatpak runtime and SDK.
void Validate(AppConfig app, const LicenseListLoader& loadLicenses);

}  // namespace tessaloom::config
