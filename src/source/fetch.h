// The one download primitive of the source module: a GET through the
// module's HTTP client (30 seconds to connect, and 30 seconds of silence at
// most, however long the whole transfer takes), the body handed back as a
// stream, checked against a SHA-256 digest when one is configured.
#pragma once
#include <memory>
#include <string>

#include "net/http_stream.h"
#include "util/progress.h"
#include "util/stream.h"

namespace tessaloom::source {

// The settings of the module's client, shared by every tarball and binary
// download of the process. No limit on the whole transfer: a large file over
// a slow line takes as long as it takes, as long as bytes keep coming. A
// silence ends it with "download <url>: no data received for 30 seconds".
const net::ClientSettings& httpClient();

// The response body of url, wrapped in a VerifyingReader when sha256 is not
// empty. A transport failure ends the run with the client's error; a status
// other than 200 ends it with "failed to fetch <url>", so an error page is
// never taken for the download. Destroying the stream ends the transfer.
// client is for tests that need shorter limits; progress is told of the
// fetching, of the body as it is read and of the digest check.
std::unique_ptr<util::Stream> fetch(const std::string& url, const std::string& sha256,
                                    util::Progress& progress = util::NoProgress(),
                                    const net::ClientSettings& client = httpClient());
// The same with other client settings and no progress shown.
std::unique_ptr<util::Stream> fetch(const std::string& url, const std::string& sha256,
                                    const net::ClientSettings& client);

}  // namespace tessaloom::source
