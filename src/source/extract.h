// Tarball sources: downloading a gzip-compressed tar archive and unpacking
// it, streamed end to end.
#pragma once
#include <string>

namespace tessaloom::source {

// Every failure is fatal (util::Fatal).
void fetchAndExtract(const std::string& url, const std::string& sha256, const std::string& dest);

}  // namespace tessaloom::source
