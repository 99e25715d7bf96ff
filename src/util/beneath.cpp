// OpenDirBeneath and MakeDirBeneath (see beneath.h): one element at a time,
// each opened relative to the one before with O_NOFOLLOW.
#include "util/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "util/path.h"

namespace tessaloom::util {

namespace {

// O_NOFOLLOW makes openat fail when the final element is a symbolic link. whyNotADirectory turns
// that failure into a readable message.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Why name in dirFd could not be opened as a directory.
Error whyNotADirectory(int dirFd, const std::string& name, const std::string& path, int err) {
  struct stat st;
  // Looking at the entry itself, without following it, tells a link from another kind of file. If
  // fstatat fails or finds neither of these, the original open error is reported.
  if ((err == ELOOP || err == ENOTDIR) && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return Error(path + " is a symbolic link");
    // mkdirat has already met EEXIST for this entry, so a file that is not a directory is reported
    // as a mkdir failure with ENOTDIR.
    if (!S_ISDIR(st.st_mode)) return SysError("mkdir", path, ENOTDIR);
  }
  return SysError("open", path, err);
}

}  // namespace

Result<UniqueFd> OpenDirBeneath(int baseFd, const std::string& base, std::string_view rel, mode_t mode) {
  using R = Result<UniqueFd>;
  // The NUL check covers the whole joined path first, because c_str() on a name that holds a NUL
  // byte would cut the name short without notice.
  if (Error e = RefuseNul("mkdir", Join({base, rel}))) return R::Fail(e);
  // cur starts as a separate descriptor for baseFd's directory, so the caller keeps baseFd. An
  // empty rel, or one made only of "." and slashes, returns this descriptor unchanged.
  UniqueFd cur(::openat(baseFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!cur.valid()) return R::Fail(SysError("open", base, errno));
  std::string path = Clean(base);
  while (!rel.empty()) {
    size_t slash = rel.find('/');
    const std::string name(rel.substr(0, slash));
    // rel moves past the slash. For "a//b/", the names are "a", "", "b", and the empty name is
    // skipped on the next line.
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    if (name.empty() || name == ".") continue;
    // ".." is refused outright, not resolved, so no element can climb above baseFd.
    if (name == "..") return R::Fail(Error(path + "/..: leads outside " + base));
    path = Join({path, name});
    // EEXIST is accepted because the entry may already be a directory. The openat that follows
    // decides whether it really is one, or is a link.
    if (::mkdirat(cur.get(), name.c_str(), mode) != 0 && errno != EEXIST) {
      return R::Fail(SysError("mkdir", path, errno));
    }
    UniqueFd next(::openat(cur.get(), name.c_str(), kDirFlags));
    if (!next.valid()) return R::Fail(whyNotADirectory(cur.get(), name, path, errno));
    // Moving next into cur closes the parent, so each level holds only one directory descriptor.
    cur = std::move(next);
  }
  return cur;
}

Result<UniqueFd> MakeDirBeneath(const std::string& base, std::string_view rel, mode_t mode) {
  // An empty base stands for the current directory.
  const std::string dir = base.empty() ? "." : base;
  // MkdirAll follows links, so a link in the user's base is used as it stands. Only the elements
  // of rel below it get the checks against links.
  if (Error e = MkdirAll(dir, mode)) return Result<UniqueFd>::Fail(e);
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Result<UniqueFd>::Fail(SysError("open", dir, errno));
  return OpenDirBeneath(fd.get(), dir, rel, mode);
}

}  // namespace tessaloom::util

namespace tessaloom::util {

Result<UniqueFd> OpenInside(int dirFd, const std::string& dir, std::string_view rel, bool directory) {
  using R = Result<UniqueFd>;
  const std::string path = Join({dir, rel});
  if (Error e = RefuseNul("open", path)) return R::Fail(e);
  struct open_how how {};
  // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY stops a terminal from becoming
  // the controlling one.
  how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (directory ? O_DIRECTORY : 0);
  // With RESOLVE_BENEATH, openat2 fails with EXDEV when resolution would leave dirFd. For
  // directories, RESOLVE_NO_SYMLINKS refuses any link on the way with ELOOP.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (directory ? RESOLVE_NO_SYMLINKS : 0);
  const std::string name(rel.empty() ? "." : rel);
  // openat2 is reached through syscall. Its long result is cast to an int descriptor, which is -1
  // on failure with errno set.
  UniqueFd fd(static_cast<int>(::syscall(SYS_openat2, dirFd, name.c_str(), &how, sizeof how)));
  if (!fd.valid()) {
    if (errno == EXDEV) return R::Fail(Error(path + " leads outside " + (dir.empty() ? "." : dir)));
    if (errno == ELOOP && directory) return R::Fail(Error(path + " holds a symbolic link"));
    return R::Fail(SysError("open", path, errno));
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return R::Fail(SysError("stat", path, errno));
  // The type is checked on the opened descriptor, so the file tested is the one that was opened.
  if (!directory && !S_ISREG(st.st_mode)) return R::Fail(Error(path + ": not a regular file"));
  // Opened without blocking (a FIFO planted in the tree); reads block again.
  if (!directory) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Result<OpenedInside> OpenFileOrDirInside(int dirFd, const std::string& dir, std::string_view rel) {
  using R = Result<OpenedInside>;
  const std::string path = Join({dir, rel});
  if (Error e = RefuseNul("open", path)) return R::Fail(e);
  struct open_how how {};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const std::string name(rel.empty() ? "." : rel);
  UniqueFd fd(static_cast<int>(::syscall(SYS_openat2, dirFd, name.c_str(), &how, sizeof how)));
  if (!fd.valid()) {
    if (errno == EXDEV) return R::Fail(Error(path + " leads outside " + (dir.empty() ? "." : dir)));
    return R::Fail(SysError("open", path, errno));
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return R::Fail(SysError("stat", path, errno));
  // Only regular files and directories pass, so a device or FIFO reached below dirFd is refused
  // before any read.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return R::Fail(Error(path + ": not a regular file or directory"));
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  // O_NONBLOCK was cleared on the line above for both kinds of file, so later reads of a regular
  // file block normally.
  return OpenedInside{std::move(fd), S_ISDIR(st.st_mode)};
}

}  // namespace tessaloom::util
