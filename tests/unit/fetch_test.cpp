// Verified downloads: the digest-checking wrapper over streams in memory, and
// fetch against a real server.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>

#include "support/checks.h"
#include "source/fetch.h"
#include "source/verifying_reader.h"
#include "support/archive_builder.h"
#include "support/http_server.h"
#include "util/errors.h"

namespace tessaloom::source {
namespace {

using testing::MemoryStream;

// A stream that hands out its data together with the end, and then reports
// the end again on every further read.
class EndWithData : public util::Stream {
 public:
  explicit EndWithData(std::string d) : d_(std::move(d)) {}
  util::ReadResult Read(char* buf, size_t size) override {
    util::ReadResult r;
    r.n = std::min(size, d_.size() - pos_);
    std::copy_n(d_.data() + pos_, r.n, buf);
    pos_ += r.n;
    if (pos_ == d_.size()) r.status = util::ReadResult::kEnd;
    return r;
  }
  std::string d_;
  size_t pos_ = 0;
};

struct Outcome {
  std::string data;
  std::string fatal;
  util::ReadResult last;
};

Outcome readThrough(util::Stream& s, int extraReads = 0) {
  Outcome o;
  char buf[100];
  try {
    for (;;) {
      o.last = s.Read(buf, sizeof buf);
      o.data.append(buf, o.last.n);
      if (o.last.status != util::ReadResult::kOk) break;
    }
    for (int i = 0; i < extraReads; ++i) o.last = s.Read(buf, sizeof buf);
  } catch (const util::Fatal& f) {
    o.fatal = f.what();
  }
  return o;
}

TEST(VerifyingReaderTest, ComparesOnTheFirstEnd) {
  const std::string body(1000, 'b');
  const std::string sum = testing::Sha256Hex(body);
  std::string upper = sum;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  std::string mixed = sum;
  for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(std::toupper(mixed[i]));
  struct Case {
    const char* what;
    std::string expected;
    std::string fatal;
  } cases[] = {
      {"matching", sum, ""},
      {"upper case", upper, ""},
      {"mixed case", mixed, ""},
      {"upper case, one character off", upper.substr(0, 63) + (upper[63] == '0' ? "1" : "0"), "checksum mismatch"},
      {"surrounded by spaces", " " + sum + " ", "checksum mismatch"},
      {"one character off", sum.substr(0, 63) + (sum[63] == '0' ? "1" : "0"), "checksum mismatch"},
      {"shorter", sum.substr(0, 32), "checksum mismatch"},
      {"empty input's digest", testing::Sha256Hex(""), "checksum mismatch"},
  };
  for (const Case& c : cases) {
    // Data arriving together with the end is hashed before the comparison.
    VerifyingReader v(std::make_unique<EndWithData>(body), c.expected);
    Outcome o = readThrough(v, 3);
    EXPECT_EQ(o.fatal, c.fatal) << c.what;
    if (c.fatal.empty()) {
      EXPECT_EQ(o.data, body);
      EXPECT_EQ(o.last.status, util::ReadResult::kEnd) << "later ends pass unchanged";
    }
  }
}

TEST(VerifyingReaderTest, MismatchIsRepeatedOnEveryLaterRead) {
  VerifyingReader v(std::make_unique<EndWithData>("body"), testing::Sha256Hex("other"));
  char buf[16];
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(testing::FatalOf([&] { v.Read(buf, sizeof buf); }), "checksum mismatch") << i;
  }
}

TEST(VerifyingReaderTest, ErrorsAreNotComparedAndTheStreamGoesWithTheReader) {
  bool released = false;
  {
    auto inner = std::make_unique<MemoryStream>("partial", 3, "Get \"http://h/\": connection reset");
    inner->trackRelease(&released);
    VerifyingReader v(std::move(inner), "0000");
    Outcome o = readThrough(v, 2);
    EXPECT_EQ(o.fatal, "");
    EXPECT_EQ(o.data, "partial");
    EXPECT_EQ(o.last.status, util::ReadResult::kError);
    EXPECT_EQ(o.last.error, "Get \"http://h/\": connection reset");
    EXPECT_FALSE(released);
  }
  EXPECT_TRUE(released) << "destroying the reader releases the stream it wraps";
}

// A large file over a slow line takes as long as it takes: only connecting
// and silences are limited, and a silence is named as such.
TEST(FetchTest, TheClientLimitsConnectingAndSilenceNotTheWholeTransfer) {
  EXPECT_EQ(httpClient().connectTimeoutSeconds, 30);
  EXPECT_EQ(httpClient().stallSeconds, 30);
  EXPECT_EQ(httpClient().totalTimeoutSeconds, 0);
  EXPECT_EQ(httpClient().maxBodyBytes, 0u);
  EXPECT_TRUE(httpClient().nameStalls);
}

// The source client with a shorter silence limit, so that a body outlasting
// it without a pause long enough stays quick to test.
net::ClientSettings quickClient() {
  net::ClientSettings s = httpClient();
  s.stallSeconds = 2;
  return s;
}

// Reads the whole verified download of url.
Outcome fetchThrough(const std::string& url, const std::string& sha, const net::ClientSettings& client) {
  Outcome o;
  try {
    std::unique_ptr<util::Stream> s = fetch(url, sha, client);
    o = readThrough(*s);
  } catch (const util::Fatal& f) {
    o.fatal = f.what();
  }
  return o;
}

TEST(FetchTest, BodyTricklingLongerThanTheSilenceLimitCompletes) {
  testing::HttpServer srv;
  std::string body(2000, 't');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  srv.Slow("/trickle", body, 100, 250);  // 20 chunks over 5 s, none more than 0.25 s apart
  Outcome o = fetchThrough(srv.URL("/trickle"), testing::Sha256Hex(body), quickClient());
  EXPECT_EQ(o.fatal, "");
  EXPECT_EQ(o.last.status, util::ReadResult::kEnd) << o.last.error;
  EXPECT_EQ(o.data, body);
}

TEST(FetchTest, SilentBodyEndsWithTheSilenceNamed) {
  testing::HttpServer srv;
  const std::string body(4000, 's');
  srv.Silent("/stalls", body, 0);  // the headers, then nothing
  const std::string url = srv.URL("/stalls");
  Outcome o = fetchThrough(url, testing::Sha256Hex(body), quickClient());
  srv.Resume("/stalls");
  EXPECT_EQ(o.fatal, "") << "the headers came at once: the body's read fails, the digest is not compared";
  EXPECT_EQ(o.last.status, util::ReadResult::kError);
  EXPECT_EQ(o.last.error, "download " + url + ": no data received for 2 seconds");
  EXPECT_EQ(o.data, "");
}

TEST(FetchTest, StatusesDigestsAndTransportErrors) {
  testing::HttpServer srv;
  const std::string body = "#!/bin/sh\necho binary\n";
  srv.Serve("/ok", body);
  srv.Serve("/404", "<html>not found</html>", 404, "text/html");
  srv.Serve("/204", "", 204);
  srv.Redirect("/moved", "/ok");
  srv.Redirect("/moved-away", "/404");
  const std::string sum = testing::Sha256Hex(body);
  struct Case {
    std::string url;
    std::string sha;
    std::string fatal;
  } cases[] = {
      {srv.URL("/ok"), "", ""},
      {srv.URL("/ok"), sum, ""},
      {srv.URL("/moved"), sum, ""},
      {srv.URL("/ok"), testing::Sha256Hex("other"), "checksum mismatch"},
      {srv.URL("/404"), "", "failed to fetch " + srv.URL("/404")},
      {srv.URL("/404"), sum, "failed to fetch " + srv.URL("/404")},
      {srv.URL("/moved-away"), "", "failed to fetch " + srv.URL("/moved-away")},
      {srv.URL("/204"), "", "failed to fetch " + srv.URL("/204")},
  };
  for (const Case& c : cases) {
    Outcome o;
    try {
      std::unique_ptr<util::Stream> s = fetch(c.url, c.sha);
      o = readThrough(*s);
    } catch (const util::Fatal& f) {
      o.fatal = f.what();
    }
    EXPECT_EQ(o.fatal, c.fatal) << c.url;
    if (c.fatal.empty()) {
      EXPECT_EQ(o.data, body);
    }
  }
  // Nothing listens on port 1: the client's error names method, address, cause.
  try {
    fetch("http://127.0.0.1:1/x", "");
    ADD_FAILURE() << "no error";
  } catch (const util::Fatal& f) {
    EXPECT_EQ(std::string(f.what()).rfind("Get \"http://127.0.0.1:1/x\": ", 0), 0u) << f.what();
  }
}

// With the real limits: a body lasting 36 s, longer than the whole transfer
// was once allowed, arrives whole and verified. It takes that long, so it runs
// only when TESSALOOM_SLOW_TESTS is set (.ci/run: ctest -L slow).
TEST(SlowFetchTest, BodyLastingOverHalfAMinuteCompletes) {
  const char* slow = std::getenv("TESSALOOM_SLOW_TESTS");
  if (!slow || !*slow) GTEST_SKIP() << "set TESSALOOM_SLOW_TESTS=1 to run";
  testing::HttpServer srv;
  const std::string body(72 * 1024, 'm');
  srv.Slow("/half-a-minute", body, 1024, 500);  // 72 chunks, one each 0.5 s
  Outcome o = fetchThrough(srv.URL("/half-a-minute"), testing::Sha256Hex(body), httpClient());
  EXPECT_EQ(o.fatal, "");
  EXPECT_EQ(o.last.status, util::ReadResult::kEnd) << o.last.error;
  EXPECT_TRUE(o.data == body) << o.data.size() << " bytes";
}

}  // namespace
}  // namespace tessaloom::source
