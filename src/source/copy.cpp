// Copying a build result (see build.h): a depth-first walk in byte-wise name
// order that recreates directories with their permission bits and copies
// files with copy_file_range (in-kernel, and a reflink where the file system
// offers one), falling back to plain reads and writes through a large buffer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "source/build.h"
#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::source {

namespace {

constexpr size_t kBufferSize = 1 << 20;

util::Error readWriteCopy(int in, int out, const std::string& src, const std::string& dst) {
  static std::vector<char> buf(kBufferSize);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return util::SysError("read", src, errno);
    }
    if (n == 0) return std::nullopt;
    if (util::Error e = util::WriteAll(out, std::string_view(buf.data(), size_t(n)), dst)) return e;
  }
}

util::Error copyBytes(int in, int out, const struct stat& st, const std::string& src, const std::string& dst) {
  // Pseudo files may report size 0 and still have content: only files with
  // a size go through the kernel copy.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    for (;;) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
      if (n == 0) return std::nullopt;
      if (n < 0) {
        if (errno == EINTR) continue;
        break;  // unsupported here, or a real error: the plain copy goes on and names it
      }
    }
  }
  return readWriteCopy(in, out, src, dst);
}

// copyFile without creating dst's parent when the caller knows it exists.
util::Error copyFileInto(const std::string& src, const std::string& dst, bool makeParent) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  util::UniqueFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return util::SysError("open", src, errno);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return util::SysError("stat", src, errno);
  if (makeParent) {
    if (util::Error e = util::MkdirAll(util::Dir(dst), 0755)) return e;
  }
  util::UniqueFd out(::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777));
  if (!out.valid()) return util::SysError("open", dst, errno);
  // Devices, FIFOs and sockets become empty files: their "content" is no
  // part of a build result and reading it could block or never end.
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    return std::nullopt;
  }
  if (S_ISREG(st.st_mode)) ::fcntl(in.get(), F_SETFL, 0);
  return copyBytes(in.get(), out.get(), st, src, dst);
}

util::Error makeDir(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) return std::nullopt;
  return util::MkdirAll(path, mode);  // exists already, or parents missing
}

// Copies the entries of src (already created as dst) below dst.
util::Error walk(const std::string& src, const std::string& dst) {
  DIR* d = ::opendir(src.c_str());
  if (!d) return util::SysError("open", src, errno);
  struct entry {
    std::string name;
    unsigned char type;
  };
  std::vector<entry> entries;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), e->d_type});
  }
  int readErr = errno;
  ::closedir(d);
  if (readErr != 0) return util::SysError("readdirent", src, readErr);
  std::sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) { return a.name < b.name; });

  for (const auto& e : entries) {
    std::string from = src + "/" + e.name;
    std::string to = dst + "/" + e.name;
    if (e.type == DT_REG || e.type == DT_LNK) {
      // Regular files and links: the opened file's own status is all a copy needs.
      if (util::Error err = copyFileInto(from, to, false)) return err;
      continue;
    }
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return util::SysError("lstat", from, errno);
    if (S_ISDIR(st.st_mode)) {
      if (util::Error err = makeDir(to, st.st_mode & 07777)) return err;
      if (util::Error err = walk(from, to)) return err;
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      if (util::Error err = copyFileInto(from, to, false)) return err;
    } else {
      // A special file is never opened: it becomes an empty file with its bits.
      util::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777));
      if (!out.valid()) return util::SysError("open", to, errno);
    }
  }
  return std::nullopt;
}

}  // namespace

util::Error copyFile(const std::string& src, const std::string& dst) { return copyFileInto(src, dst, true); }

util::Error copyDir(const std::string& src, const std::string& dst) {
  // The source directory itself is followed even when it is a link: it was
  // chosen as the result. Links below it are never followed into directories.
  std::string to = util::Clean(dst);
  if (util::Error e = util::MkdirAll(to, 0755)) return e;
  return walk(util::Clean(src), to);
}

}  // namespace tessaloom::source
