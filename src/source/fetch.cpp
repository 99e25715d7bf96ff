// Verified downloads (see fetch.h).
#include "source/fetch.h"

#include "source/verifying_reader.h"
#include "util/errors.h"

namespace tessaloom::source {

const net::ClientSettings& httpClient() {
  static const net::ClientSettings settings = [] {
    net::ClientSettings s;
    s.connectTimeoutSeconds = 30;
    s.stallSeconds = 30;
    s.nameStalls = true;
    return s;
  }();
  return settings;
}

std::unique_ptr<util::Stream> fetch(const std::string& url, const std::string& sha256,
                                    const net::ClientSettings& client) {
  util::Result<std::unique_ptr<net::HttpResponse>> got = net::Get(url, client);
  if (!got) throw util::Fatal(got.error());
  std::unique_ptr<net::HttpResponse> resp = std::move(got.value());
  if (resp->status() != 200) throw util::Fatal("failed to fetch " + url);  // resp goes with the throw
  if (sha256.empty()) return resp;
  return std::make_unique<VerifyingReader>(std::move(resp), sha256);
}

}  // namespace tessaloom::source
