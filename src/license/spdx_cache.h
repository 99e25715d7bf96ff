// The local copies of the SPDX licence and exception lists: where they live,
// downloading them (once, or again on request) and reading them into an
// SPDXList. Both files are kept until the user updates or removes them.
#pragma once
#include <string>

#include "license/spdx_list.h"
#include "license/spdx_list_json.h"
#include "net/http_stream.h"
#include "util/result.h"

namespace tessaloom::license {

// XDG_CONFIG_HOME/tessaloom/spdx when XDG_CONFIG_HOME is set and not empty,
// else HOME/.config/tessaloom/spdx (relative to the current directory when
// HOME is unset or empty).
std::string spdxDir();


// Downloads both lists unless both files are present.
util::Error EnsureSPDXData();
// Creates the cache directory and downloads both lists, licences first.
util::Error UpdateSPDXData();

// The client settings of the list downloads: 30 seconds to connect, 60
// without a byte, 120 for each list's whole exchange (so at most four minutes
// for both) and 32 MiB of body, so neither a dead, a dripping nor an endless
// server can hang the tool or fill the disk.
net::ClientSettings spdxClientSettings();

// Fetches address into dest through a new temporary file beside it
// (util::TempFile) and an atomic rename. The body replaces dest only when it
// reads as a list of the given shape, so a proxy's or captive portal's page
// never takes the place of a good list; a failed or rejected download leaves
// no temporary file.
util::Error download(const std::string& address, const std::string& dest, const ListShape& shape,
                     const net::ClientSettings& settings = spdxClientSettings());

// Ensures the cache and reads both files into a new list. A failed download
// is the error; a cached file that cannot be read or parsed ends the run
// (util::Fatal), since no download would replace it.
util::Result<SPDXList> LoadSPDXList();

}  // namespace tessaloom::license
