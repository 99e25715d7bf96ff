// Unpacking a gzip-compressed tar archive from a stream, with a guard against
// entries that would land outside the destination.
#pragma once
#include <string>

#include "util/stream.h"

namespace tessaloom::archive {

// Unpacks the gzip-compressed tar archive read from download into dest and
// then reads download to its end (so a digest check on it always happens).
// download is read, not owned. Every failure is fatal (util::Fatal).
void extractArchive(util::Stream& download, const std::string& dest);

}  // namespace tessaloom::archive
