// Storing prebuilt executables: a download replaces the destination only
// when it is complete and verified; failures leave no partial file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <functional>

#include "support/checks.h"
#include "source/binary.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "util/errors.h"
#include "util/fs.h"

namespace tessaloom::source {
namespace {

using testing::ModeOf;
using testing::Names;

// Digests as some tools print them.
std::string upper(std::string hex) {
  // Casts to unsigned char before std::toupper, since passing a negative char to it is undefined;
  // the NewDestination case built with this expects an uppercase digest to be accepted like the
  // lowercase one.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// Each test gets its own local HTTP server with four routes and the fixture's TempDir, so cases
// never share files.
class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the mask fixed at 022, a file the code creates as 0755 reads back as exactly 0755;
    // TearDown puts the previous mask back.
    oldMask_ = ::umask(022);
    srv_.Serve("/tool", body_);
    srv_.Serve("/big", big_);
    srv_.Serve("/404", "<html>not found</html>", 404, "text/html");
    // The /cut route sends the first third of big_ while announcing its full size, so the download
    // ends early and must be treated as a failure.
    srv_.CutOff("/cut", big_.substr(0, big_.size() / 3), big_.size());
  }
  void TearDown() override { ::umask(oldMask_); }

  testing::HttpServer srv_;
  testing::TempDir tmp_;
  const std::string body_ = "#!/bin/sh\necho new\n";
  // 4 << 20 is 4,194,304 bytes.
  const std::string big_ = std::string(4 << 20, 'B');
  mode_t oldMask_ = 0;
};

TEST_F(BinaryTest, NewDestination) {
  struct Case {
    std::string path;
    std::string sha;
    std::string fatal;
  } cases[] = {
      {"/tool", testing::Sha256Hex(body_), ""},
      {"/tool", "", ""},
      {"/big", testing::Sha256Hex(big_), ""},
      {"/tool", upper(testing::Sha256Hex(body_)), ""},
      {"/tool", testing::Sha256Hex("else"), "checksum mismatch"},
      {"/big", testing::Sha256Hex("else"), "checksum mismatch"},
      {"/404", "", "failed to fetch " + srv_.URL("/404")},
      {"/cut", "", "Get \"" + srv_.URL("/cut") + "\": "},
  };
  for (const Case& c : cases) {
    testing::TempDir t;
    const std::string dir = t / "output/dist/x86_64";
    // FatalOf returns the fatal message raised inside the lambda, or an empty string when there is
    // none.
    std::string got = testing::FatalOf([&] { fetchBinary(srv_.URL(c.path), c.sha, dir, "hello"); });
    if (c.path == "/cut") {
      // The error for /cut is only checked as a prefix (rfind at position 0 is a starts-with
      // test), because its tail depends on how the transport reports the cut.
      EXPECT_EQ(got.rfind(c.fatal, 0), 0u) << got;
    } else {
      EXPECT_EQ(got, c.fatal) << c.path;
    }
    if (c.fatal.empty()) {
      EXPECT_EQ(Names(dir), std::vector<std::string>{"hello"}) << c.path;
      EXPECT_TRUE(testing::ReadFile(dir + "/hello") == (c.path == "/big" ? big_ : body_));
      EXPECT_EQ(ModeOf(dir + "/hello"), 0755);
    } else {
      EXPECT_EQ(Names(dir), std::vector<std::string>{}) << c.path << ": no partial file";
    }
    // A 404 must fail before the output directory is made, not merely before the file is written.
    if (c.path == "/404") {
      EXPECT_FALSE(util::FileExists(t / "output")) << "nothing touched";
    }
  }
}

TEST_F(BinaryTest, ExistingDestinationKeepsContentAndBitsUntilReplaced) {
  struct Case {
    std::string path;
    std::string sha;
    bool replaced;
  } cases[] = {
      {"/tool", testing::Sha256Hex(body_), true},
      {"/tool", testing::Sha256Hex("else"), false},
      {"/404", "", false},
      {"/cut", "", false},
  };
  for (const Case& c : cases) {
    // Two distinct modes show that a replacement keeps the old file's bits rather than applying
    // 0755.
    for (int mode : {0700, 0751}) {
      testing::TempDir t;
      const std::string dest = t / "dist/arm64/hello";
      testing::WriteFile(dest, "old program", mode);
      std::string got = testing::FatalOf([&] { fetchBinary(srv_.URL(c.path), c.sha, t / "dist/arm64", "hello"); });
      EXPECT_EQ(got.empty(), c.replaced) << c.path << ": " << got;
      EXPECT_EQ(testing::ReadFile(dest), c.replaced ? body_ : "old program") << c.path;
      EXPECT_EQ(ModeOf(dest), mode) << c.path;
      // The destination's name is the only entry left, so neither success nor failure leaves a
      // temporary file beside it.
      EXPECT_EQ(Names(t / "dist/arm64"), std::vector<std::string>{"hello"}) << c.path;
    }
  }
}

TEST_F(BinaryTest, FileSystemErrors) {
  const std::string dir = tmp_ / "dist";
  ASSERT_EQ(util::MkdirAll(dir, 0755), std::nullopt);
  // An empty file name makes the destination the directory itself.
  EXPECT_EQ(testing::FatalOf([&] { fetchBinary(srv_.URL("/tool"), "", dir, ""); }), "open " + dir + ": is a directory");
  testing::WriteFile(tmp_ / "file", "x");
  // The parent path runs through a regular file, so making the directory fails and names the
  // offending element.
  EXPECT_EQ(testing::FatalOf([&] { fetchBinary(srv_.URL("/tool"), "", tmp_ / "file/sub", "hello"); }),
            "mkdir " + tmp_ / "file" + ": not a directory");
  EXPECT_EQ(Names(dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace tessaloom::source
