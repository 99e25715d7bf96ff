// The HTTP layer of the whole tool: libcurl behind a pull stream. Get sends
// the request and waits for the response headers; the body is then read in
// chunks through the Stream interface, so nothing is held whole in memory.
// Destroying the response ends the transfer and releases its connection.
#pragma once
#include <memory>
#include <string>

#include "util/result.h"
#include "util/stream.h"

namespace tessaloom::net {

// Settings chosen per caller (the SPDX downloads, the source client).
struct ClientSettings {
  long connectTimeoutSeconds = 30;
  long totalTimeoutSeconds = 0;  // whole exchange, body included; 0: no limit
  // Abort when no byte arrives this long once the request is sent (headers
  // awaited or body under way); 0: never. libcurl judges by the speed over
  // the last few seconds, so a silence after bytes may last up to 5 s more.
  long stallSeconds = 0;
  // How that abort reads: false, in libcurl's words like any transport error
  // (Get "<address>": <cause>); true, "download <address>: no data received
  // for <stallSeconds> seconds".
  bool nameStalls = false;
  // A body longer than this is a read error, Get "<address>": body larger
  // than <limit> (in MiB when a whole number of them, else bytes); 0: no limit.
  unsigned long long maxBodyBytes = 0;
};

// How far a body has come, for a progress display: bytes received so far as
// they travel (before a transfer encoding is undone, like the announced
// length) and that length, -1 when the server announced none.
struct Transfer {
  unsigned long long received = 0;
  long long total = -1;
};

class HttpResponse : public util::Stream {
 public:
  virtual int status() const = 0;
  // The progress hook: cheap enough to ask after every read.
  virtual Transfer transfer() const = 0;
};

// Sends a GET (redirects followed, at most 10; proxies from the environment;
// HTTPS verified against the system's roots, SSL_CERT_FILE / SSL_CERT_DIR
// honoured; gzip transfer encoding undone). A transport failure gives the
// error text: Get "<address>": <cause>. Read errors later carry the same form.
util::Result<std::unique_ptr<HttpResponse>> Get(const std::string& url, const ClientSettings& settings);

}  // namespace tessaloom::net
