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

#include "util/copy_tree.h"
#include "util/beneath.h"
#include "util/dir_stack.h"
#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::util {

namespace {

constexpr size_t kBufferSize = 1 << 20;

Error readWriteCopy(int in, int out, const std::string& src, const std::string& dst) {
  static std::vector<char> buf(kBufferSize);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("read", src, errno);
    }
    if (n == 0) return std::nullopt;
    if (Error e = WriteAll(out, std::string_view(buf.data(), size_t(n)), dst)) return e;
  }
}

Error copyBytes(int in, int out, const struct stat& st, const std::string& src, const std::string& dst) {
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
Error copyAt(int srcDir, int dstDir, const char* srcName, const char* dstName, const std::string& src,
                   const std::string& dst) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer (it has no effect
  // on regular files).
  UniqueFd in(::openat(srcDir, srcName, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return SysError("open", src, errno);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return SysError("stat", src, errno);
  UniqueFd out(
      ::openat(dstDir, dstName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
  if (!out.valid()) return SysError("open", dst, errno);
  // Devices, FIFOs and sockets become empty files: their "content" is no
  // part of a build result and reading it could block or never end.
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    return std::nullopt;
  }
  return copyBytes(in.get(), out.get(), st, src, dst);
}

using Entry = DirStack::Entry;

// Makes the directory name in dst with bits, or takes the one already there.
Error makeDir(const DirStack& dst, const std::string& name, mode_t bits) {
  if (::mkdirat(dst.fd(), name.c_str(), bits) == 0) return std::nullopt;
  int err = errno;
  struct stat st;
  if (err == EEXIST && ::fstatat(dst.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    err = ENOTDIR;
  }
  return SysError("mkdir", dst.pathOf(name), err);
}

// The source's side of a copy by CopyRules: its top, to which every link
// must lead back, and the names from there to the current directory.
struct Inside {
  const CopyRules& rules;
  int topFd;
  std::string top;
  std::vector<std::string> names;
  size_t entries = 0;
  std::string rel(const std::string& name) const {
    std::string r;
    for (const std::string& n : names) r += n + "/";
    return r + name;
  }
};

// Copies name in src to dst by rules: a link only to a regular file below
// the top, the bits the rules give, exactly.
Error copyByRules(Inside& in, const DirStack& src, const DirStack& dst, const std::string& name, bool link) {
  Result<UniqueFd> from = Result<UniqueFd>::Fail(Error(""));
  if (link) {
    from = OpenInside(in.topFd, in.top, in.rel(name));
  } else {
    UniqueFd fd(::openat(src.fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) return SysError("open", src.pathOf(name), errno);
    from = std::move(fd);
  }
  if (!from) return from.failure();
  struct stat st;
  if (::fstat(from->get(), &st) != 0) return SysError("stat", src.pathOf(name), errno);
  if (!S_ISREG(st.st_mode)) return Error(src.pathOf(name) + ": not a regular file");
  ::fcntl(from->get(), F_SETFL, ::fcntl(from->get(), F_GETFL) & ~O_NONBLOCK);
  const mode_t bits = in.rules.fileMode ? in.rules.fileMode(st.st_mode & 07777) : st.st_mode & 07777;
  UniqueFd out(::openat(dst.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits));
  if (!out.valid()) return SysError("open", dst.pathOf(name), errno);
  if (::fchmod(out.get(), bits) != 0) return SysError("chmod", dst.pathOf(name), errno);
  return copyBytes(from->get(), out.get(), st, src.pathOf(name), dst.pathOf(name));
}

// Copies the tree below src into dst, depth first in byte-wise name order.
// One directory of each side is open at a time; what is left to copy at each
// level above is kept as names, so memory grows with the listings on the
// way down and descriptors do not grow at all. With rules (in), links,
// bits and special files go by them.
Error walk(DirStack& src, DirStack& dst, Inside* in = nullptr) {
  // The destination is never copied into itself, however it came to lie
  // inside the source (a bind mount, a link made by the build).
  struct stat dstTop, here;
  if (::fstat(dst.fd(), &dstTop) != 0) return SysError("stat", dst.path(), errno);
  const std::string dstTopPath = dst.path();
  std::vector<std::vector<Entry>> levels;
  Result<std::vector<Entry>> top = src.ListBackwards();
  if (!top) return top.failure();
  levels.push_back(std::move(*top));
  while (!levels.empty()) {
    if (levels.back().empty()) {
      levels.pop_back();
      if (levels.empty()) break;
      if (Error err = src.Ascend()) return err;
      if (Error err = dst.Ascend()) return err;
      if (in) in->names.pop_back();
      continue;
    }
    const Entry e = std::move(levels.back().back());
    levels.back().pop_back();
    const char* name = e.name.c_str();
    if (in && ++in->entries > in->rules.maxEntries) {
      return Error(in->top + ": more than " + std::to_string(in->rules.maxEntries) + " files");
    }
    if (!in && (e.type == DT_REG || e.type == DT_LNK)) {
      // Regular files and links: the opened file's own status is all a copy needs.
      if (Error err = copyAt(src.fd(), dst.fd(), name, name, src.pathOf(e.name), dst.pathOf(e.name))) return err;
      continue;
    }
    struct stat st;
    if (::fstatat(src.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return SysError("lstat", src.pathOf(e.name), errno);
    }
    if (S_ISDIR(st.st_mode)) {
      const mode_t bits = in && in->rules.dirMode ? in->rules.dirMode(st.st_mode & 07777) : st.st_mode & 07777;
      if (Error err = makeDir(dst, e.name, bits)) return err;
      if (in && ::fchmodat(dst.fd(), name, bits, 0) != 0) return SysError("chmod", dst.pathOf(e.name), errno);
      if (Error err = src.Descend(e.name)) return err;
      if (::fstat(src.fd(), &here) != 0) return SysError("stat", src.path(), errno);
      if (here.st_dev == dstTop.st_dev && here.st_ino == dstTop.st_ino) {
        return Error(dstTopPath + " lies inside the build result, at " + src.path());
      }
      if (Error err = dst.Descend(e.name)) return err;
      if (in) in->names.push_back(e.name);
      Result<std::vector<Entry>> below = src.ListBackwards();
      if (!below) return below.failure();
      levels.push_back(std::move(*below));
    } else if (in && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
      if (Error err = copyByRules(*in, src, dst, e.name, S_ISLNK(st.st_mode))) return err;
    } else if (in) {
      return Error(src.pathOf(e.name) + ": not a regular file");
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      if (Error err = copyAt(src.fd(), dst.fd(), name, name, src.pathOf(e.name), dst.pathOf(e.name))) return err;
    } else {
      // A special file is never opened: it becomes an empty file with its bits.
      UniqueFd out(
          ::openat(dst.fd(), name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
      if (!out.valid()) return SysError("open", dst.pathOf(e.name), errno);
    }
  }
  return std::nullopt;
}

}  // namespace

Error copyFile(const std::string& src, const std::string& dst) {
  if (Error e = RefuseNul("open", dst)) return e;
  if (Error e = MkdirAll(Dir(dst), 0755)) return e;
  return copyFileAt(src, AT_FDCWD, dst, dst);
}

Error copyFileAt(const std::string& src, int dstDir, const std::string& name, const std::string& dst) {
  if (Error e = RefuseNul("open", src)) return e;
  if (Error e = RefuseNul("open", name)) return e;
  return copyAt(AT_FDCWD, dstDir, src.c_str(), name.c_str(), src, dst);
}

Error copyDir(const std::string& src, const std::string& dst) {
  std::string to = Clean(dst);
  if (Error e = RefuseNul("mkdir", to)) return e;
  if (Error e = MkdirAll(to, 0755)) return e;
  UniqueFd dstFd(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dstFd.valid()) return SysError("open", to, errno);
  return copyDirInto(src, dstFd.get(), to);
}

Error copyDirInto(const std::string& src, int dstFd, const std::string& dst) {
  // The source directory itself is followed even when it is a link: it was
  // chosen as the result. Links below it are never followed into directories.
  const std::string from = Clean(src);
  Result<DirStack> srcTop = DirStack::Open(AT_FDCWD, from, from, true);
  if (!srcTop) return srcTop.failure();
  Result<DirStack> dstTop = DirStack::Open(dstFd, ".", Clean(dst), true);
  if (!dstTop) return dstTop.failure();
  return walk(*srcTop, *dstTop);
}

Error CopyTreeAt(int srcFd, const std::string& src, int dstFd, const std::string& dst, const CopyRules& rules) {
  Result<DirStack> srcTop = DirStack::Open(srcFd, ".", src, false);
  if (!srcTop) return srcTop.failure();
  Result<DirStack> dstTop = DirStack::Open(dstFd, ".", dst, false);
  if (!dstTop) return dstTop.failure();
  Inside in{rules, srcFd, src, {}};
  return walk(*srcTop, *dstTop, &in);
}

}  // namespace tessaloom::util
