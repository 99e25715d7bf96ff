// Downloading a gzip-compressed tar archive and unpacking it, streamed end to
// end, with a guard against entries that would land outside the destination.
#pragma once
#include <string>

namespace tessaloom::source {

// Every failure is fatal (util::Fatal).
void fetchAndExtract(const std::string& url, const std::string& sha256, const std::string& dest);

}  // namespace tessaloom::source
