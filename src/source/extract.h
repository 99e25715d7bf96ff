// Downloading a gzip-compressed tar archive and unpacking it, streamed end to
// end, with a guard against entries that would land outside the destination.
#pragma once
#include <string>

#include "util/stream.h"

namespace tessaloom::source {

// Every failure is fatal (util::Fatal).
void fetchAndExtract(const std::string& url, const std::string& sha256, const std::string& dest);

// Unpacks the gzip-compressed tar archive read from download into dest and
// then reads download to its end (so a digest check on it always happens).
// Does not close download. Every failure is fatal (util::Fatal).
void extractArchive(util::Stream& download, const std::string& dest);

}  // namespace tessaloom::source
