// Tarball sources (see extract.h): download -> digest -> unpack, streamed
// end to end.
#include "source/extract.h"

#include <memory>

#include "archive/unpack.h"
#include "source/fetch.h"

namespace tessaloom::source {

void fetchAndExtract(const std::string& url, const std::string& sha256, const std::string& dest) {
  std::unique_ptr<util::Stream> download = fetch(url, sha256);
  archive::extractArchive(*download, dest);
}

}  // namespace tessaloom::source
