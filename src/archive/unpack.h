// Unpacking a compressed tar archive (gzip, xz, bzip2 or zstd, told by its
// first bytes) from a stream, with guards against entries and links that
// would land or lead outside the destination.
#pragma once
#include <string>

#include "util/stream.h"

namespace tessaloom::archive {

// Unpacks the compressed tar archive read from download into dest, with the
// entries' modification times, symbolic links whose target stays inside
// dest and hard links to regular files written earlier (archive/ledger.h
// says which links are refused, and with which message), and then
// reads the decompressed stream to its end, and with it download: every
// integrity check of the format is made, bytes after the last member,
// stream or frame that are none are refused ("gzip: invalid header",
// "xz: trailing data", ...), and a digest check on download always happens
// before this returns. Data in none of the formats is refused with
// "gzip: invalid header" (archive/any_decoder.h). download is read, not
// owned. Every failure is fatal (util::Fatal); what was written by then
// stays in dest.
void extractArchive(util::Stream& download, const std::string& dest);

}  // namespace tessaloom::archive
