// libcurl behind a pull stream. One easy handle per request, driven by a
// multi handle only while the caller asks for bytes: the body is never
// buffered beyond one chunk of the transfer, so memory stays bounded however
// large the download is.
#include "net/http_stream.h"

#include "net/curl_api.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace tessaloom::net {
namespace {

constexpr long kTransferBuffer = 256 * 1024;

class CurlResponse : public HttpResponse {
 public:
  CurlResponse(const CurlAPI& api, std::string url, const ClientSettings& s)
      : c_(api), url_(std::move(url)), maxBody_(s.maxBodyBytes), settings_(s) {
    multi_ = c_.multi_init();
    easy_ = c_.easy_init();
    errbuf_[0] = '\0';
    c_.setopt(easy_, CURLOPT_URL, url_.c_str());
    c_.setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
    c_.setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // Only web addresses: a configured or redirected address must never
    // reach local files or other protocols.
    c_.setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    c_.setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    c_.setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    c_.setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    c_.setopt(easy_, CURLOPT_ACCEPT_ENCODING, "gzip");
    c_.setopt(easy_, CURLOPT_USERAGENT, "tessaloom");
    c_.setopt(easy_, CURLOPT_BUFFERSIZE, kTransferBuffer);
    c_.setopt(easy_, CURLOPT_CONNECTTIMEOUT, s.connectTimeoutSeconds);
    if (s.totalTimeoutSeconds > 0) c_.setopt(easy_, CURLOPT_TIMEOUT, s.totalTimeoutSeconds);
    if (s.stallSeconds > 0) {
      c_.setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
      c_.setopt(easy_, CURLOPT_LOW_SPEED_TIME, s.stallSeconds);
      // Tells when each request (every redirect's included) goes out, so a
      // time-out after it is known for a silence, not a slow connect.
      c_.setopt(easy_, CURLOPT_PREREQFUNCTION, &CurlResponse::onRequestSent);
      c_.setopt(easy_, CURLOPT_PREREQDATA, this);
    }
    // libcurl does not read these itself; OpenSSL-based tools do.
    if (const char* f = std::getenv("SSL_CERT_FILE"); f && *f) c_.setopt(easy_, CURLOPT_CAINFO, f);
    if (const char* d = std::getenv("SSL_CERT_DIR"); d && *d) c_.setopt(easy_, CURLOPT_CAPATH, d);
    c_.setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlResponse::onBody);
    c_.setopt(easy_, CURLOPT_WRITEDATA, this);
    c_.setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlResponse::onHeader);
    c_.setopt(easy_, CURLOPT_HEADERDATA, this);
    c_.multi_add_handle(multi_, easy_);
  }

  // Releases the transfer, finished or not: the handles go, the connection
  // with them.
  ~CurlResponse() override {
    c_.multi_remove_handle(multi_, easy_);
    c_.easy_cleanup(easy_);
    c_.multi_cleanup(multi_);
  }

  CurlResponse(const CurlResponse&) = delete;
  CurlResponse& operator=(const CurlResponse&) = delete;

  // Drives the transfer until the final response's headers are in.
  util::Error start() {
    while (!headersDone_ && !finished_) step();
    // A transfer that failed after its headers arrived is a response whose
    // body ends in an error; the reader sees the bytes, then the error.
    if (!headersDone_ && result_ != CURLE_OK) return errorText();
    headersDone_ = true;
    long code = 0;
    c_.getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    status_ = static_cast<int>(code);
    return std::nullopt;
  }

  int status() const override { return status_; }

  Transfer transfer() const override {
    curl_off_t received = 0, total = -1;
    c_.getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &received);
    c_.getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    return {static_cast<unsigned long long>(received < 0 ? 0 : received), total < 0 ? -1 : total};
  }

  // The body up to the configured size; one byte more is asked for, so a
  // body of exactly the limit still ends cleanly.
  util::ReadResult Read(char* buf, size_t size) override {
    if (maxBody_ == 0) return readBody(buf, size);
    if (received_ > maxBody_) return {0, util::ReadResult::kError, tooLarge()};
    size = static_cast<size_t>(std::min<unsigned long long>(size, maxBody_ - received_ + 1));
    util::ReadResult r = readBody(buf, size);
    received_ += r.n;
    if (received_ > maxBody_) return {0, util::ReadResult::kError, tooLarge()};
    return r;
  }

 private:
  std::string tooLarge() const {
    constexpr unsigned long long kMiB = 1024 * 1024;
    const std::string limit = maxBody_ % kMiB == 0 ? std::to_string(maxBody_ / kMiB) + " MiB"
                                                   : std::to_string(maxBody_) + " bytes";
    return "Get \"" + url_ + "\": body larger than " + limit;
  }

  util::ReadResult readBody(char* buf, size_t size) {
    util::ReadResult r;
    if (size == 0) return r;
    if (pendingPos_ < pending_.size()) {
      r.n = std::min(size, pending_.size() - pendingPos_);
      std::memcpy(buf, pending_.data() + pendingPos_, r.n);
      pendingPos_ += r.n;
      if (pendingPos_ == pending_.size()) {
        pending_.clear();
        pendingPos_ = 0;
      }
      return r;
    }
    if (!easy_) return endOrError(r);
    userBuf_ = buf;
    userCap_ = size;
    userN_ = 0;
    if (paused_) {
      // Delivers what libcurl held back, possibly right inside this call.
      paused_ = false;
      c_.easy_pause(easy_, CURLPAUSE_CONT);
    }
    while (userN_ == 0 && !finished_) step();
    r.n = userN_;
    userBuf_ = nullptr;
    userCap_ = userN_ = 0;
    if (r.n > 0) return r;
    return endOrError(r);
  }

  util::ReadResult endOrError(util::ReadResult r) {
    if (finished_ && result_ != CURLE_OK) {
      r.status = util::ReadResult::kError;
      r.error = errorText();
    } else if (!finished_) {
      r.status = util::ReadResult::kError;
      r.error = "Get \"" + url_ + "\": response body closed";
    } else {
      r.status = util::ReadResult::kEnd;
    }
    return r;
  }

  std::string errorText() const {
    if (settings_.nameStalls && stalled()) {
      return "download " + url_ + ": no data received for " + std::to_string(settings_.stallSeconds) + " seconds";
    }
    std::string cause = errbuf_[0] ? errbuf_ : c_.easy_strerror(result_);
    return "Get \"" + url_ + "\": " + cause;
  }

  // Whether the transfer was ended by the silence limit: libcurl gives the
  // same code for the connect and the whole-exchange limits, but those are
  // ruled out by the request having gone out and by the silence itself: the
  // time since the last byte (or since the request, before any) must have
  // reached the limit, less a second for libcurl's own sampling. Judged by
  // the silence, not by the clock since the start, so that a loaded machine
  // that starves the transfer does not pass one limit off as the other.
  bool stalled() const {
    if (result_ != CURLE_OPERATION_TIMEDOUT || settings_.stallSeconds <= 0 || !requestSent_) return false;
    const auto silence = std::chrono::steady_clock::now() - lastActivity_;
    return silence >= std::chrono::seconds(settings_.stallSeconds) - std::chrono::seconds(1);
  }

  void step() {
    int running = 0;
    CURLMcode mc = c_.multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* m = c_.multi_info_read(multi_, &left)) {
      if (m->msg == CURLMSG_DONE) {
        finished_ = true;
        result_ = m->data.result;
      }
    }
    if (mc != CURLM_OK && !finished_) {
      finished_ = true;
      result_ = CURLE_RECV_ERROR;
      std::snprintf(errbuf_, sizeof errbuf_, "%s", c_.multi_strerror(mc));
    }
    // Wait for the network only when this call has nothing to show yet.
    bool satisfied = userBuf_ ? userN_ > 0 : headersDone_;
    if (finished_ || satisfied) return;
    c_.multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }

  // Bytes go straight into the caller's buffer. When it is full (or no read
  // is waiting) the transfer pauses, so libcurl keeps the rest and nothing
  // piles up here: at most the tail of one chunk waits in pending_.
  static size_t onBody(char* data, size_t, size_t n, void* self) {
    auto* me = static_cast<CurlResponse*>(self);
    me->headersDone_ = true;
    me->lastActivity_ = std::chrono::steady_clock::now();
    if (!me->userBuf_ || me->userN_ == me->userCap_) {
      me->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    size_t direct = std::min(n, me->userCap_ - me->userN_);
    std::memcpy(me->userBuf_ + me->userN_, data, direct);
    me->userN_ += direct;
    me->pending_.append(data + direct, n - direct);
    return n;
  }

  static int onRequestSent(void* self, char*, char*, int, int) {
    static_cast<CurlResponse*>(self)->requestSent_ = true;
    static_cast<CurlResponse*>(self)->lastActivity_ = std::chrono::steady_clock::now();
    return CURL_PREREQFUNC_OK;
  }

  static size_t onHeader(char* data, size_t, size_t n, void* self) {
    auto* me = static_cast<CurlResponse*>(self);
    me->lastActivity_ = std::chrono::steady_clock::now();
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
      me->sawLocation_ = false;
    } else if (line.size() >= 9 && strncasecmp(line.data(), "location:", 9) == 0) {
      me->sawLocation_ = true;
    } else if (line == "\r\n" || line == "\n") {
      long code = 0;
      me->c_.getinfo(me->easy_, CURLINFO_RESPONSE_CODE, &code);
      bool interim = code >= 100 && code < 200;
      bool redirect = code >= 300 && code < 400 && me->sawLocation_;
      if (!interim && !redirect) me->headersDone_ = true;
      if (redirect) me->requestSent_ = false;  // until the next request goes out
    }
    return n;
  }

  const CurlAPI& c_;
  std::string url_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE];
  bool headersDone_ = false;
  bool sawLocation_ = false;
  bool finished_ = false;
  bool paused_ = false;
  CURLcode result_ = CURLE_OK;
  int status_ = 0;
  std::string pending_;
  size_t pendingPos_ = 0;
  char* userBuf_ = nullptr;
  size_t userCap_ = 0;
  size_t userN_ = 0;
  unsigned long long maxBody_;
  unsigned long long received_ = 0;
  ClientSettings settings_;
  std::chrono::steady_clock::time_point lastActivity_ = std::chrono::steady_clock::now();  // last byte or request
  bool requestSent_ = false;
};

}  // namespace

util::Result<std::unique_ptr<HttpResponse>> Get(const std::string& url, const ClientSettings& settings) {
  std::string loadError;
  const CurlAPI* api = Curl(loadError);
  if (!api) return util::Result<std::unique_ptr<HttpResponse>>::Fail("Get \"" + url + "\": " + loadError);
  auto resp = std::make_unique<CurlResponse>(*api, url, settings);
  if (util::Error e = resp->start()) return util::Result<std::unique_ptr<HttpResponse>>::Fail(*e);
  return std::unique_ptr<HttpResponse>(std::move(resp));
}

}  // namespace tessaloom::net
