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
#include "util/dir_stack.h"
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
// dstDir (never through a link); src and dst are the same files' paths, for
// messages.
util::Error copyAt(int srcDir, int dstDir, const char* srcName, const char* dstName, const std::string& src,
                   const std::string& dst) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer (it has no effect
  // on regular files).
  util::UniqueFd in(::openat(srcDir, srcName, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return util::SysError("open", src, errno);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return util::SysError("stat", src, errno);
  util::UniqueFd out(
      ::openat(dstDir, dstName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
  if (!out.valid()) return util::SysError("open", dst, errno);
  // Devices, FIFOs and sockets become empty files: their "content" is no
  // part of a build result and reading it could block or never end.
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    return std::nullopt;
  }
  return copyBytes(in.get(), out.get(), st, src, dst);
}

struct Entry {
  std::string name;
  unsigned char type;
};

// The entries of the current directory of src, last name first (the walk
// takes them from the back).
util::Result<std::vector<Entry>> listBackwards(const util::DirStack& src) {
  using R = util::Result<std::vector<Entry>>;
  int listFd = ::openat(src.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listFd < 0 ? nullptr : ::fdopendir(listFd);
  if (!d) {
    int err = errno;
    if (listFd >= 0) ::close(listFd);
    return R::Fail(util::SysError("open", src.path(), err));
  }
  std::vector<Entry> entries;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), e->d_type});
  }
  int readErr = errno;
  ::closedir(d);
  if (readErr != 0) return R::Fail(util::SysError("readdirent", src.path(), readErr));
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name > b.name; });
  return entries;
}

// Makes the directory name in dst with bits, or takes the one already there.
util::Error makeDir(const util::DirStack& dst, const std::string& name, mode_t bits) {
  if (::mkdirat(dst.fd(), name.c_str(), bits) == 0) return std::nullopt;
  int err = errno;
  struct stat st;
  if (err == EEXIST && ::fstatat(dst.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    err = ENOTDIR;
  }
  return util::SysError("mkdir", dst.pathOf(name), err);
}

// Copies the tree below src into dst, depth first in byte-wise name order.
// One directory of each side is open at a time; what is left to copy at each
// level above is kept as names, so memory grows with the listings on the
// way down and descriptors do not grow at all.
util::Error walk(util::DirStack& src, util::DirStack& dst) {
  // The destination is never copied into itself, however it came to lie
  // inside the source (a bind mount, a link made by the build).
  struct stat dstTop, here;
  if (::fstat(dst.fd(), &dstTop) != 0) return util::SysError("stat", dst.path(), errno);
  const std::string dstTopPath = dst.path();
  std::vector<std::vector<Entry>> levels;
  util::Result<std::vector<Entry>> top = listBackwards(src);
  if (!top) return top.failure();
  levels.push_back(std::move(*top));
  while (!levels.empty()) {
    if (levels.back().empty()) {
      levels.pop_back();
      if (levels.empty()) break;
      if (util::Error err = src.Ascend()) return err;
      if (util::Error err = dst.Ascend()) return err;
      continue;
    }
    const Entry e = std::move(levels.back().back());
    levels.back().pop_back();
    const char* name = e.name.c_str();
    if (e.type == DT_REG || e.type == DT_LNK) {
      // Regular files and links: the opened file's own status is all a copy needs.
      if (util::Error err = copyAt(src.fd(), dst.fd(), name, name, src.pathOf(e.name), dst.pathOf(e.name))) return err;
      continue;
    }
    struct stat st;
    if (::fstatat(src.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return util::SysError("lstat", src.pathOf(e.name), errno);
    }
    if (S_ISDIR(st.st_mode)) {
      if (util::Error err = makeDir(dst, e.name, st.st_mode & 07777)) return err;
      if (util::Error err = src.Descend(e.name)) return err;
      if (::fstat(src.fd(), &here) != 0) return util::SysError("stat", src.path(), errno);
      if (here.st_dev == dstTop.st_dev && here.st_ino == dstTop.st_ino) {
        return util::Error(dstTopPath + " lies inside the build result, at " + src.path());
      }
      if (util::Error err = dst.Descend(e.name)) return err;
      util::Result<std::vector<Entry>> below = listBackwards(src);
      if (!below) return below.failure();
      levels.push_back(std::move(*below));
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      if (util::Error err = copyAt(src.fd(), dst.fd(), name, name, src.pathOf(e.name), dst.pathOf(e.name))) return err;
    } else {
      // A special file is never opened: it becomes an empty file with its bits.
      util::UniqueFd out(
          ::openat(dst.fd(), name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
      if (!out.valid()) return util::SysError("open", dst.pathOf(e.name), errno);
    }
  }
  return std::nullopt;
}

}  // namespace

util::Error copyFile(const std::string& src, const std::string& dst) {
  if (util::Error e = util::RefuseNul("open", dst)) return e;
  if (util::Error e = util::MkdirAll(util::Dir(dst), 0755)) return e;
  return copyFileAt(src, AT_FDCWD, dst, dst);
}

util::Error copyFileAt(const std::string& src, int dstDir, const std::string& name, const std::string& dst) {
  if (util::Error e = util::RefuseNul("open", src)) return e;
  if (util::Error e = util::RefuseNul("open", name)) return e;
  return copyAt(AT_FDCWD, dstDir, src.c_str(), name.c_str(), src, dst);
}

util::Error copyDir(const std::string& src, const std::string& dst) {
  std::string to = util::Clean(dst);
  if (util::Error e = util::RefuseNul("mkdir", to)) return e;
  if (util::Error e = util::MkdirAll(to, 0755)) return e;
  util::UniqueFd dstFd(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dstFd.valid()) return util::SysError("open", to, errno);
  return copyDirInto(src, dstFd.get(), to);
}

util::Error copyDirInto(const std::string& src, int dstFd, const std::string& dst) {
  // The source directory itself is followed even when it is a link: it was
  // chosen as the result. Links below it are never followed into directories.
  const std::string from = util::Clean(src);
  util::Result<util::DirStack> srcTop = util::DirStack::Open(AT_FDCWD, from, from, true);
  if (!srcTop) return srcTop.failure();
  util::Result<util::DirStack> dstTop = util::DirStack::Open(dstFd, ".", util::Clean(dst), true);
  if (!dstTop) return dstTop.failure();
  return walk(*srcTop, *dstTop);
}

}  // namespace tessaloom::source
