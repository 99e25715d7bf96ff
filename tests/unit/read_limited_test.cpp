// Bounded reading of files the user names: what is read, what is refused at
// once (without waiting on a FIFO or reading a device), and the size limit,
// which holds whatever size the file claims.
#include "util/read_limited.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/temp_dir.h"

namespace tessaloom::util {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(ReadRegularFileTest, ReadsOnlySmallRegularFiles) {
  TempDir t;
  WriteFile(t / "small", "hello");
  WriteFile(t / "exact", std::string(100, 'x'));
  WriteFile(t / "over", std::string(101, 'x'));
  ASSERT_EQ(::mkdir((t / "dir").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (t / "zero").c_str()), 0);
  ASSERT_EQ(::symlink("fifo", (t / "to-fifo").c_str()), 0);
  ASSERT_EQ(::symlink("dir", (t / "to-dir").c_str()), 0);
  ASSERT_EQ(::symlink("small", (t / "to-small").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (t / "dangling").c_str()), 0);
  // A socket file stays behind its closed socket.
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = t / "sock";
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock.c_str());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(s);

  struct Case {
    std::string path;
    std::string want;   // the content read
    std::string error;  // or the error
  };
  const Case cases[] = {
      {t / "small", "hello", ""},
      {t / "to-small", "hello", ""},
      {t / "exact", std::string(100, 'x'), ""},
      {t / "over", "", "read " + t / "over" + ": larger than 100 bytes"},
      {t / "missing", "", "open " + t / "missing" + ": no such file or directory"},
      {t / "dangling", "", "open " + t / "dangling" + ": no such file or directory"},
      {t / "dir", "", "read " + t / "dir" + ": is a directory"},
      {t / "to-dir", "", "read " + t / "to-dir" + ": is a directory"},
      {t / "fifo", "", "read " + t / "fifo" + ": not a regular file"},  // no writer: would block
      {t / "to-fifo", "", "read " + t / "to-fifo" + ": not a regular file"},
      {t / "zero", "", "read " + t / "zero" + ": not a regular file"},  // endless
      {"/dev/null", "", "read /dev/null: not a regular file"},
      {sock, "", "read " + sock + ": not a regular file"},
      {t / "small/x", "", "open " + t / "small/x" + ": not a directory"},
      // A regular file whose status says 0 bytes still has its content
      // counted against the limit.
      {"/proc/self/status", "", "read /proc/self/status: larger than 100 bytes"},
  };
  for (const auto& c : cases) {
    Result<std::string> r = ReadRegularFile(c.path, 100);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.path << ": " << r.error();
      EXPECT_EQ(r.value(), c.want) << c.path;
    } else {
      ASSERT_FALSE(r.ok()) << c.path;
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // The errno of a missing file is kept for the callers that accept one.
  EXPECT_EQ(ReadRegularFile(t / "missing", 100).failure().errnum(), ENOENT);
}

TEST(ReadRegularFileTest, SizeText) {
  const std::pair<size_t, std::string> cases[] = {
      {4 << 20, "4 MiB"}, {1 << 20, "1 MiB"}, {3 << 10, "3 KiB"}, {1000, "1000 bytes"}, {0, "0 bytes"},
      {(1 << 20) + 1024, "1025 KiB"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(SizeText(n), want) << n;
}

}  // namespace
}  // namespace tessaloom::util
