// The test HTTP server (see http_server.h).
#include "support/http_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace tessaloom::testing {

// Every GET, whatever its path, goes through dispatch, which looks up routes_ per request; that is
// why Handle works after the server has started.
HttpServer::HttpServer() : server_(std::make_unique<httplib::Server>()) {
  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
    Handler h;
    {
      // The handler is copied out under the lock and run outside it, so a handler blocked in
      // awaitResume does not hold mu_ and Resume can still reach it; hits count unknown paths too.
      std::lock_guard<std::mutex> lock(mu_);
      ++hits_[req.path];
      auto it = routes_.find(req.path);
      if (it != routes_.end()) h = it->second;
    }
    if (h) {
      h(req, res);
    } else {
      res.status = 404;
      res.set_content("404 page not found\n", "text/plain");
    }
  };
  server_->Get(".*", dispatch);
  // Binding before the thread starts makes port_ and URL usable as soon as the constructor
  // returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ending_ is set and waiters woken before stop, so handlers parked in awaitResume return at once
// instead of holding the join for up to 20 s.
HttpServer::~HttpServer() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ending_ = true;
  }
  resumed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpServer::URL(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::Handle(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  routes_[path] = std::move(handler);
}

int HttpServer::Hits(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

void HttpServer::Serve(const std::string& path, const std::string& body, int status,
                       const std::string& contentType) {
  Handle(path, [body, status, contentType](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, contentType.c_str());
  });
}

void HttpServer::ServeFile(const std::string& path, const std::string& file) {
  Handle(path, [file](const httplib::Request&, httplib::Response& res) {
    // The file is reopened and measured on each request; the shared_ptr keeps the stream alive for
    // the provider, which reads on sequentially and ignores the offset, ending the body when a
    // read yields nothing.
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    in->seekg(0, std::ios::end);
    size_t size = static_cast<size_t>(in->tellg());
    in->seekg(0);
    res.set_content_provider(size, "application/octet-stream",
                             [in](size_t, size_t length, httplib::DataSink& sink) {
                               char buf[256 * 1024];
                               in->read(buf, static_cast<std::streamsize>(std::min(length, sizeof buf)));
                               auto got = static_cast<size_t>(in->gcount());
                               return got > 0 && sink.write(buf, got);
                             });
  });
}

void HttpServer::Redirect(const std::string& path, const std::string& location, int status) {
  Handle(path, [this, location, status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_header("Location", location.rfind("/", 0) == 0 ? URL(location) : location);
  });
}

void HttpServer::CutOff(const std::string& path, const std::string& body, size_t declaredLength) {
  Handle(path, [body, declaredLength](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(declaredLength, "application/octet-stream",
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               // With body of 10 bytes and declaredLength 100, the call at offset
                               // 10 returns false, leaving the client 90 bytes short.
                               if (offset >= body.size()) return false;  // drop the connection
                               return sink.write(body.data() + offset, std::min(length, body.size() - offset));
                             });
  });
}

void HttpServer::Slow(const std::string& path, const std::string& body, size_t chunkSize, int delayMs) {
  Handle(path, [body, chunkSize, delayMs](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [body, chunkSize, delayMs](size_t offset, size_t, httplib::DataSink& sink) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                               // The requested length is ignored: each call sleeps first, then
                               // sends at most chunkSize, so 10 bytes in chunks of 4 go out as 4,
                               // 4, 2.
                               size_t n = std::min(chunkSize, body.size() - offset);
                               return sink.write(body.data() + offset, n);
                             });
  });
}

void HttpServer::Silent(const std::string& path, const std::string& body, size_t at) {
  Handle(path, [this, path, body, at](const httplib::Request&, httplib::Response& res) {
    if (at == kBeforeHeaders) awaitResume(path);
    // kBeforeHeaders clamps head to the body size, so the silence happens only before the headers.
    // Otherwise, with a 10-byte body and at 4, the first call sends bytes 0 to 4, and the call at
    // offset 4 waits, then sends the other 6.
    const size_t head = std::min(at, body.size());
    res.set_content_provider(body.size(), "application/octet-stream",
                             [this, path, body, head](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == head) awaitResume(path);
                               const size_t end = offset < head ? head : body.size();
                               return sink.write(body.data() + offset, end - offset);
                             });
  });
}

void HttpServer::Resume(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Nothing here removes a path once it is resumed, so later requests for it no longer go
    // silent.
    resumedPaths_.insert(path);
  }
  resumed_.notify_all();
}

void HttpServer::awaitResume(const std::string& path) {
  std::unique_lock<std::mutex> lock(mu_);
  // The predicate guards against spurious wakeups; after 20 s the wait ends anyway and the
  // response carries on.
  resumed_.wait_for(lock, std::chrono::seconds(20), [&] { return ending_ || resumedPaths_.count(path) > 0; });
}

void HttpServer::Endless(const std::string& path, const std::string& chunk) {
  Handle(path, [chunk](const httplib::Request&, httplib::Response& res) {
    // The provider stops only when a write fails, so the body ends only when the client goes away.
    res.set_chunked_content_provider("application/octet-stream", [chunk](size_t, httplib::DataSink& sink) {
      return sink.write(chunk.data(), chunk.size());
    });
  });
}

}  // namespace tessaloom::testing
