// Tarball sources: downloading a compressed tar archive (gzip, xz, bzip2 or
// zstd) and unpacking it, streamed end to end, without ever leaving an
// unverified file in the destination.
#pragma once
#include <string>

#include "util/progress.h"

namespace tessaloom::source {

// "<dest>.partial": the staging directory the archive is unpacked into.
std::string StagingDir(const std::string& dest);

// Unpacks the archive at url into the staging directory beside dest (its
// parent is created when missing), which replaces dest by a rename once the
// download has ended, every check of its format matched and the digest, when
// sha256 is not empty, matched too; progress is told how it goes. On any
// failure the staging directory is removed and dest is left as it was. When a digest is configured and the
// extraction fails, the rest of the download is read first, so a download
// that is not the configured one ends with "checksum mismatch" whatever its
// content broke (a write error on a disk it filled included). Every failure
// is fatal (util::Fatal); a write error names the path being written.
void fetchAndExtract(const std::string& url, const std::string& sha256, const std::string& dest,
                     util::Progress& progress = util::NoProgress());

}  // namespace tessaloom::source
