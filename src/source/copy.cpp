// Copying a build result (see copy.h): a depth-first walk in byte-wise name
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

#include "source/copy.h"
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
  // a size go through the kernel copy, which stops at that size (the result
  // is complete when the build has ended).
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    off_t left = st.st_size;
    while (left > 0) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // unsupported here, or a real error: the plain copy goes on and names it
      left -= n;
    }
    if (left == 0) return std::nullopt;
  }
  return readWriteCopy(in, out, src, dst);
}

// Copies the file name in the directory srcDir (links followed) to name in
// dstDir; src and dst are the same files' paths, for messages.
util::Error copyAt(int srcDir, int dstDir, const char* srcName, const char* dstName, const std::string& src,
                   const std::string& dst) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer (it has no effect
  // on regular files).
  util::UniqueFd in(::openat(srcDir, srcName, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return util::SysError("open", src, errno);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return util::SysError("stat", src, errno);
  util::UniqueFd out(::openat(dstDir, dstName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777));
  if (!out.valid()) return util::SysError("open", dst, errno);
  // Devices, FIFOs and sockets become empty files: their "content" is no
  // part of a build result and reading it could block or never end.
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    return std::nullopt;
  }
  return copyBytes(in.get(), out.get(), st, src, dst);
}

// Copies the entries of the directory src (open as srcFd) into dst (open as
// dstFd). Names are resolved against the open directories, which spares the
// kernel walking the whole path for every file.
util::Error walk(int srcFd, int dstFd, const std::string& src, const std::string& dst) {
  int listFd = ::openat(srcFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listFd < 0 ? nullptr : ::fdopendir(listFd);
  if (!d) {
    int err = errno;
    if (listFd >= 0) ::close(listFd);
    return util::SysError("open", src, err);
  }
  struct Entry {
    std::string name;
    unsigned char type;
  };
  std::vector<Entry> entries;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), e->d_type});
  }
  int readErr = errno;
  ::closedir(d);
  if (readErr != 0) return util::SysError("readdirent", src, readErr);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

  for (const auto& e : entries) {
    const char* name = e.name.c_str();
    std::string from = src + "/" + e.name;
    std::string to = dst + "/" + e.name;
    if (e.type == DT_REG || e.type == DT_LNK) {
      // Regular files and links: the opened file's own status is all a copy needs.
      if (util::Error err = copyAt(srcFd, dstFd, name, name, from, to)) return err;
      continue;
    }
    struct stat st;
    if (::fstatat(srcFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return util::SysError("lstat", from, errno);
    if (S_ISDIR(st.st_mode)) {
      if (::mkdirat(dstFd, name, st.st_mode & 07777) != 0) {
        if (util::Error err = util::MkdirAll(to, st.st_mode & 07777)) return err;  // it may exist already
      }
      util::UniqueFd sub(::openat(srcFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub.valid()) return util::SysError("open", from, errno);
      util::UniqueFd subDst(::openat(dstFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!subDst.valid()) return util::SysError("open", to, errno);
      if (util::Error err = walk(sub.get(), subDst.get(), from, to)) return err;
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      if (util::Error err = copyAt(srcFd, dstFd, name, name, from, to)) return err;
    } else {
      // A special file is never opened: it becomes an empty file with its bits.
      util::UniqueFd out(::openat(dstFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777));
      if (!out.valid()) return util::SysError("open", to, errno);
    }
  }
  return std::nullopt;
}

}  // namespace

util::Error copyFile(const std::string& src, const std::string& dst) {
  if (util::Error e = util::MkdirAll(util::Dir(dst), 0755)) return e;
  return copyAt(AT_FDCWD, AT_FDCWD, src.c_str(), dst.c_str(), src, dst);
}

util::Error copyDir(const std::string& src, const std::string& dst) {
  // The source directory itself is followed even when it is a link: it was
  // chosen as the result. Links below it are never followed into directories.
  std::string from = util::Clean(src), to = util::Clean(dst);
  if (util::Error e = util::MkdirAll(to, 0755)) return e;
  util::UniqueFd srcFd(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!srcFd.valid()) return util::SysError("open", from, errno);
  util::UniqueFd dstFd(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dstFd.valid()) return util::SysError("open", to, errno);
  return walk(srcFd.get(), dstFd.get(), from, to);
}

}  // namespace tessaloom::source
