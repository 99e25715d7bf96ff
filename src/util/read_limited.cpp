// Bounded reading of a regular file (see read_limited.h).
#include "util/read_limited.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/fs.h"

namespace tessaloom::util {

namespace {

// Refuses what is not a regular file, by its status.
Error notRegular(const std::string& path, const struct stat& st) {
  if (S_ISREG(st.st_mode)) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return SysError("read", path, EISDIR);
  return Error("read " + path + ": not a regular file");
}

}  // namespace

std::string SizeText(size_t max) {
  if (max != 0 && max % (1024 * 1024) == 0) return std::to_string(max / (1024 * 1024)) + " MiB";
  if (max != 0 && max % 1024 == 0) return std::to_string(max / 1024) + " KiB";
  return std::to_string(max) + " bytes";
}

Result<std::string> ReadRegularFile(const std::string& path, size_t max) {
  using R = Result<std::string>;
  // The status first, so that a device is never even opened (opening some
  // has effects); then the status of what was opened, since the path may
  // have changed in between. O_NONBLOCK keeps the open of a FIFO from
  // waiting for a writer, O_NOCTTY a terminal from becoming ours.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return R::Fail(SysError("open", path, errno));
  if (Error e = notRegular(path, st)) return R::Fail(*e);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return R::Fail(SysError("open", path, errno));
  if (::fstat(fd.get(), &st) != 0) return R::Fail(SysError("read", path, errno));
  if (Error e = notRegular(path, st)) return R::Fail(*e);

  // The size reported is only a hint: the file may grow while it is read.
  std::string data;
  data.reserve(std::min<size_t>(static_cast<size_t>(std::max<off_t>(st.st_size, 0)), max) + 1);
  char buf[65536];
  while (data.size() <= max) {
    size_t want = std::min(sizeof buf, max + 1 - data.size());
    ssize_t n = ::read(fd.get(), buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return R::Fail(SysError("read", path, errno));
    }
    if (n == 0) return data;
    data.append(buf, static_cast<size_t>(n));
  }
  return R::Fail("read " + path + ": larger than " + SizeText(max));
}

}  // namespace tessaloom::util
