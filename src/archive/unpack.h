// Unpacking a gzip-compressed tar archive from a stream, with a guard against
// entries that would land outside the destination.
#pragma once
#include <string>

#include "util/stream.h"

namespace tessaloom::archive {

// Unpacks the gzip-compressed tar archive read from download into dest and
// then reads the decompressed stream to its end, and with it download: every
// gzip trailer is checked, bytes after the last member that are no member
// are refused ("gzip: invalid header"), and a digest check on download
// always happens before this returns. download is read, not owned. Every
// failure is fatal (util::Fatal); what was written by then stays in dest.
void extractArchive(util::Stream& download, const std::string& dest);

}  // namespace tessaloom::archive
