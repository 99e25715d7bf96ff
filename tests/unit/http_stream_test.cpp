// The HTTP pull stream against a real server on 127.0.0.1.
#include "net/http_stream.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>

#include "support/http_server.h"

namespace tessaloom::net {
namespace {

using testing::HttpServer;

struct Fetched {
  bool ok = false;
  std::string error;  // transport error from Get, or the read error
  int status = 0;
  std::string body;
  bool ended = false;  // the stream reported its end
};

Fetched fetchAll(const std::string& url, const ClientSettings& s = {}, size_t bufSize = 7) {
  Fetched f;
  auto r = Get(url, s);
  if (!r) {
    f.error = r.error();
    return f;
  }
  f.ok = true;
  f.status = r.value()->status();
  std::string buf(bufSize, '\0');
  for (;;) {
    util::ReadResult rr = r.value()->Read(buf.data(), buf.size());
    f.body.append(buf.data(), rr.n);
    if (rr.status == util::ReadResult::kEnd) {
      f.ended = true;
      break;
    }
    if (rr.status == util::ReadResult::kError) {
      f.error = rr.error;
      break;
    }
  }
  return f;  // the response goes with r
}

TEST(HttpStreamTest, BodiesStatusesAndRedirects) {
  HttpServer srv;
  std::string big(3 * 1024 * 1024 + 17, 'x');
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('a' + i % 26);
  srv.Serve("/ok", "hello body");
  srv.Serve("/empty", "");
  srv.Serve("/big", big);
  srv.Serve("/missing-page", "<html>nope</html>", 404, "text/html");
  srv.Redirect("/r1", "/r2");
  srv.Redirect("/r2", "/ok", 301);
  for (int i = 0; i < 11; ++i) srv.Redirect("/loop" + std::to_string(i), "/loop" + std::to_string(i + 1));

  struct Case {
    std::string path;
    int status;
    std::string body;
  } cases[] = {
      {"/ok", 200, "hello body"},
      {"/empty", 200, ""},
      {"/big", 200, big},
      {"/missing-page", 404, "<html>nope</html>"},
      {"/r1", 200, "hello body"},
      {"/nowhere", 404, "404 page not found\n"},
  };
  for (const auto& c : cases) {
    for (size_t bufSize : {size_t{7}, size_t{1 << 20}}) {
      Fetched f = fetchAll(srv.URL(c.path), {}, bufSize);
      EXPECT_TRUE(f.ok) << c.path << ": " << f.error;
      EXPECT_TRUE(f.ended) << c.path << ": " << f.error;
      EXPECT_EQ(f.status, c.status) << c.path;
      EXPECT_TRUE(f.body == c.body) << c.path << " got " << f.body.size() << " bytes";
    }
  }
  Fetched loop = fetchAll(srv.URL("/loop0"));
  EXPECT_FALSE(loop.ok);
  EXPECT_EQ(loop.error.rfind("Get \"" + srv.URL("/loop0") + "\": ", 0), 0u) << loop.error;
}

TEST(HttpStreamTest, TransportFailuresNameMethodAndAddress) {
  // A port that was just free: nothing listens there.
  std::string url;
  {
    HttpServer gone;
    url = gone.URL("/x");
  }
  Fetched f = fetchAll(url);
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error.rfind("Get \"" + url + "\": ", 0), 0u) << f.error;

  Fetched file = fetchAll("file:///etc/passwd");
  EXPECT_FALSE(file.ok) << "local files must not be readable through the client";
}

TEST(HttpStreamTest, CutOffBodyIsAnErrorNotAnEnd) {
  HttpServer srv;
  srv.CutOff("/cut", std::string(5000, 'c'), 100000);
  Fetched f = fetchAll(srv.URL("/cut"));
  ASSERT_TRUE(f.ok);
  EXPECT_FALSE(f.ended);
  EXPECT_EQ(f.body, std::string(5000, 'c'));
  EXPECT_EQ(f.error.rfind("Get \"" + srv.URL("/cut") + "\": ", 0), 0u) << f.error;
}

TEST(HttpStreamTest, SlowBodyArrivesWholeAndTimeLimitCutsIt) {
  HttpServer srv;
  std::string body(2000, 's');
  srv.Slow("/slow", body, 500, 300);  // four chunks, 1.2 s in all
  Fetched f = fetchAll(srv.URL("/slow"));
  EXPECT_TRUE(f.ended) << f.error;
  EXPECT_EQ(f.body, body);

  ClientSettings limited;
  limited.totalTimeoutSeconds = 1;
  Fetched cut = fetchAll(srv.URL("/slow"), limited);
  ASSERT_TRUE(cut.ok) << cut.error;  // headers arrive at once
  EXPECT_FALSE(cut.ended);
  EXPECT_LT(cut.body.size(), body.size());
  EXPECT_EQ(cut.error.rfind("Get \"" + srv.URL("/slow") + "\": ", 0), 0u) << cut.error;
}

// Silence ends a transfer whose request has gone out, whether the headers or
// the rest of the body are awaited; the message names the silence when the
// caller asks for it, and only then. The whole-exchange limit is not taken
// for a silence. (libcurl judges silence by the speed over the last few
// seconds: after bytes have come, it takes up to 5 s more to see one.)
TEST(HttpStreamTest, SilenceEndsTheTransfer) {
  HttpServer srv;
  const std::string body(4000, 'q');
  srv.Silent("/quiet-start", body, HttpServer::kBeforeHeaders);
  srv.Silent("/quiet-start-named", body, HttpServer::kBeforeHeaders);
  srv.Silent("/pause-named", body, body.size() / 2);
  srv.Slow("/slow", body, 1000, 300);  // never silent for long, 1.2 s in all
  ClientSettings stalls;
  stalls.stallSeconds = 1;
  ClientSettings named = stalls;
  named.nameStalls = true;
  ClientSettings wholeLimit = named;
  wholeLimit.totalTimeoutSeconds = 1;
  wholeLimit.stallSeconds = 5;
  struct Case {
    std::string path;
    ClientSettings settings;
    bool headers;       // Get succeeded
    size_t received;    // body bytes handed out before the error
    std::string error;  // exact, or only the start when it ends in ": "
  } cases[] = {
      {"/quiet-start", stalls, false, 0, "Get \"" + srv.URL("/quiet-start") + "\": "},
      {"/quiet-start-named", named, false, 0,
       "download " + srv.URL("/quiet-start-named") + ": no data received for 1 seconds"},
      {"/pause-named", named, true, body.size() / 2,
       "download " + srv.URL("/pause-named") + ": no data received for 1 seconds"},
      {"/slow", wholeLimit, true, 0, "Get \"" + srv.URL("/slow") + "\": "},
  };
  for (const Case& c : cases) {
    Fetched f = fetchAll(srv.URL(c.path), c.settings, 1 << 16);
    srv.Resume(c.path);
    EXPECT_EQ(f.ok, c.headers) << c.path << ": " << f.error;
    EXPECT_FALSE(f.ended) << c.path;
    if (c.error.back() == ' ') {
      EXPECT_EQ(f.error.rfind(c.error, 0), 0u) << f.error;
      EXPECT_EQ(f.error.find("no data received"), std::string::npos) << f.error;
    } else {
      EXPECT_EQ(f.error, c.error);
    }
    if (c.path != "/slow") {
      EXPECT_EQ(f.body, body.substr(0, c.received)) << c.path;
    }
  }
}

long maxRSSKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

TEST(HttpStreamTest, LargeBodyStreamsWithBoundedMemory) {
  HttpServer srv;
  const size_t total = size_t{96} << 20;
  // Generated on the fly, so the server holds no copy of the body either.
  srv.Handle("/huge", [total](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(total, "application/octet-stream",
                             [](size_t offset, size_t length, httplib::DataSink& sink) {
                               std::string chunk(std::min<size_t>(length, 1 << 16), static_cast<char>('a' + offset % 26));
                               return sink.write(chunk.data(), chunk.size());
                             });
  });
  long before = maxRSSKiB();
  auto r = Get(srv.URL("/huge"), {});
  ASSERT_TRUE(r) << r.error();
  std::string buf(64 * 1024, '\0');
  size_t got = 0;
  for (;;) {
    util::ReadResult rr = r.value()->Read(buf.data(), buf.size());
    got += rr.n;
    if (rr.status != util::ReadResult::kOk) {
      EXPECT_EQ(rr.status, util::ReadResult::kEnd) << rr.error;
      break;
    }
  }
  EXPECT_EQ(got, total);
  EXPECT_LT(maxRSSKiB() - before, 24 * 1024) << "the body must not pile up in memory";
}

TEST(HttpStreamTest, BodyLongerThanTheLimitIsAReadError) {
  HttpServer srv;
  for (size_t n : {999, 1000, 1001, 300000}) srv.Serve("/" + std::to_string(n), std::string(n, 'b'));
  srv.Endless("/endless", "abc");
  ClientSettings limited;
  limited.maxBodyBytes = 1000;
  struct Case {
    std::string path;
    size_t body;  // when the read ends cleanly
  } cases[] = {{"/999", 999}, {"/1000", 1000}, {"/1001", 0}, {"/300000", 0}, {"/endless", 0}};
  for (const Case& c : cases) {
    for (size_t bufSize : {size_t{7}, size_t{1000}, size_t{65536}}) {
      Fetched f = fetchAll(srv.URL(c.path), limited, bufSize);
      ASSERT_TRUE(f.ok) << c.path;
      if (c.body > 0) {
        EXPECT_EQ(f.error, "") << c.path;
        EXPECT_TRUE(f.ended) << c.path;
        EXPECT_EQ(f.body.size(), c.body) << c.path;
      } else {
        EXPECT_EQ(f.error, "Get \"" + srv.URL(c.path) + "\": body larger than 1000 bytes") << bufSize;
        EXPECT_LE(f.body.size(), 1000u) << c.path;
      }
    }
  }
}

}  // namespace
}  // namespace tessaloom::net

namespace tessaloom::net {
namespace {

// The progress hook: the bytes received and the announced length, after a
// redirect too; -1 for a body sent in chunks without a length.
TEST(HttpStreamTest, TransferCountsTheBodyAndTheAnnouncedLength) {
  HttpServer srv;
  const std::string body(300 * 1024 + 5, 'b');
  srv.Serve("/sized", body);
  srv.Redirect("/moved", "/sized");
  srv.Handle("/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
      if (offset >= 3000) {
        sink.done();
        return true;
      }
      return sink.write(std::string(1000, 'c').data(), 1000);
    });
  });
  const std::pair<std::string, long long> cases[] = {
      {"/sized", static_cast<long long>(body.size())},
      {"/moved", static_cast<long long>(body.size())},
      {"/chunked", -1},
  };
  for (const auto& [path, total] : cases) {
    auto r = Get(srv.URL(path), {});
    ASSERT_TRUE(r.ok()) << r.error();
    HttpResponse& resp = *r.value();
    EXPECT_EQ(resp.transfer().total, total) << path;
    std::string buf(64 * 1024, '\0');
    unsigned long long read = 0, last = 0;
    for (;;) {
      util::ReadResult rr = resp.Read(buf.data(), buf.size());
      read += rr.n;
      const Transfer t = resp.transfer();
      EXPECT_GE(t.received, read) << path << ": counted behind what was read";
      EXPECT_GE(t.received, last) << path;
      last = t.received;
      if (rr.status != util::ReadResult::kOk) {
        EXPECT_EQ(rr.status, util::ReadResult::kEnd) << rr.error;
        break;
      }
    }
    EXPECT_EQ(resp.transfer().received, read) << path;
    EXPECT_EQ(resp.transfer().total, total) << path;
  }
}

}  // namespace
}  // namespace tessaloom::net
