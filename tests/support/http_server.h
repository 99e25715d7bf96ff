// A real HTTP server on 127.0.0.1 (cpp-httplib) for tests that download:
// started on a free port by the constructor, stopped by the destructor.
// Routes can be added at any time; unknown paths answer 404.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tessaloom::testing {

class HttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // "http://127.0.0.1:<port>" followed by path (which starts with "/").
  std::string URL(const std::string& path) const;
  int port() const { return port_; }

  // The body with the given status.
  void Serve(const std::string& path, const std::string& body, int status = 200,
             const std::string& contentType = "application/octet-stream");
  // A file from disk, streamed in chunks (large bodies for benchmarks).
  void ServeFile(const std::string& path, const std::string& file);
  // A redirect to another address (absolute or a path on this server).
  void Redirect(const std::string& path, const std::string& location, int status = 302);
  // Announces declaredLength bytes, sends body (shorter) and drops the
  // connection: a download cut off in the middle.
  void CutOff(const std::string& path, const std::string& body, size_t declaredLength);
  // Sends body in chunks of chunkSize with delayMs between them.
  void Slow(const std::string& path, const std::string& body, size_t chunkSize, int delayMs);
  // A body without a length that never ends: the same chunk again and again,
  // until the client goes away.
  void Endless(const std::string& path, const std::string& chunk);
  // Sends the first `at` bytes of body, the headers before them, then goes
  // silent until Resume(path) (or the server's end, or 20 s), then sends the
  // rest. With at = kBeforeHeaders the silence comes before the headers.
  static constexpr size_t kBeforeHeaders = static_cast<size_t>(-1);
  void Silent(const std::string& path, const std::string& body, size_t at);
  // Ends the silence of path's responses, so that the server need not wait
  // out a client that went away.
  void Resume(const std::string& path);
  // Any behaviour.
  void Handle(const std::string& path, Handler handler);

  // Requests received for path so far.
  int Hits(const std::string& path) const;

 private:
  // Waits until path is resumed or the server ends, 20 s at most.
  void awaitResume(const std::string& path);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::map<std::string, Handler> routes_;
  std::map<std::string, int> hits_;
  std::condition_variable resumed_;
  std::set<std::string> resumedPaths_;
  bool ending_ = false;
};

}  // namespace tessaloom::testing
