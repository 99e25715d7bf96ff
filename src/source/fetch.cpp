// Verified downloads (see fetch.h).
#include "source/fetch.h"

#include "source/verifying_reader.h"
#include "util/errors.h"

namespace tessaloom::source {
namespace {

// Tells progress how far the body has come after every read, and when it has
// ended whole.
class ProgressReader : public util::Stream {
 public:
  // The expected total is reported as soon as the wrapper is built, before any byte has been read.
  ProgressReader(std::unique_ptr<net::HttpResponse> r, util::Progress& progress)
      : r_(std::move(r)), progress_(progress) {
    progress_.TransferStarted(r_->transfer().total);
  }
  // Only kOk and the first kEnd reach progress; any other status is passed back without a report.
  util::ReadResult Read(char* buf, size_t size) override {
    util::ReadResult got = r_->Read(buf, size);
    const net::Transfer t = r_->transfer();
    if (got.status == util::ReadResult::kEnd && !ended_) {
      ended_ = true;
      progress_.TransferEnded(t.received);
    } else if (got.status == util::ReadResult::kOk) {
      progress_.Transferred(t.received, t.total);
    }
    return got;
  }

 private:
  std::unique_ptr<net::HttpResponse> r_;
  util::Progress& progress_;
  // Set at the first kEnd, so reading again after the end does not announce the end a second time.
  bool ended_ = false;
};

}  // namespace

const net::ClientSettings& httpClient() {
  // Built once, on first use, by a function-local static; every later call returns that same
  // object.
  static const net::ClientSettings settings = [] {
    net::ClientSettings s;
    s.connectTimeoutSeconds = 30;
    s.stallSeconds = 30;
    s.nameStalls = true;
    return s;
  }();
  return settings;
}

// Forwards to the other overload with a progress object that shows nothing.
std::unique_ptr<util::Stream> fetch(const std::string& url, const std::string& sha256,
                                    const net::ClientSettings& client) {
  return fetch(url, sha256, util::NoProgress(), client);
}

// The response is checked before any wrapping, so a caller only ever receives a body with status
// 200.
std::unique_ptr<util::Stream> fetch(const std::string& url, const std::string& sha256, util::Progress& progress,
                                    const net::ClientSettings& client) {
  progress.Step("fetching " + url);
  util::Result<std::unique_ptr<net::HttpResponse>> got = net::Get(url, client);
  if (!got) throw util::Fatal(got.error());
  std::unique_ptr<net::HttpResponse> resp = std::move(got.value());
  if (resp->status() != 200) throw util::Fatal("failed to fetch " + url);  // resp goes with the throw
  auto body = std::make_unique<ProgressReader>(std::move(resp), progress);
  if (sha256.empty()) return body;
  // The verifier reads through the progress wrapper, so progress counts exactly the bytes that are
  // hashed.
  return std::make_unique<VerifyingReader>(std::move(body), sha256, progress);
}

}  // namespace tessaloom::source
