// RemoveAll (see remove_all.h): empty the current directory of everything but
// directories, enter the first subdirectory found, and when a directory is
// empty climb back and remove it. After a climb the parent is listed again
// from its start; what was removed is gone from it, so every listing goes on
// where the last one stopped. The first failure ends the walk: a directory
// that cannot be emptied would otherwise be listed again and again.
#include "util/remove_all.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/dir_stack.h"
#include "util/fs.h"

namespace tessaloom::util {

namespace {

// Removes every entry of the current directory up to its first
// subdirectory, whose name it returns; "" once nothing but removed entries
// is left.
Result<std::string> removeFilesUpToADirectory(const DirStack& s) {
  // A description of its own (not a dup, which would share the offset), so
  // the listing starts at the beginning.
  int listFd = ::openat(s.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listFd < 0 ? nullptr : ::fdopendir(listFd);
  if (!d) {
    int err = errno;
    if (listFd >= 0) ::close(listFd);
    return Result<std::string>::Fail(SysError("open", s.path(), err));
  }
  Result<std::string> found = std::string();
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(s.fd(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        isDir = S_ISDIR(st.st_mode);
      } else if (errno != ENOENT) {
        found = Result<std::string>::Fail(SysError("lstat", s.pathOf(name), errno));
        break;
      }
    }
    if (!isDir && ::unlinkat(s.fd(), e->d_name, 0) != 0 && errno != ENOENT) {
      isDir = errno == EISDIR;  // it became a directory after the listing
      if (!isDir) {
        found = Result<std::string>::Fail(SysError("unlinkat", s.pathOf(name), errno));
        break;
      }
    }
    if (isDir) {
      found = std::string(name);
      break;
    }
    errno = 0;
  }
  if (found && found->empty() && errno != 0) found = Result<std::string>::Fail(SysError("readdirent", s.path(), errno));
  ::closedir(d);
  return found;
}

}  // namespace

Error RemoveAll(const std::string& path) { return RemoveAllAt(AT_FDCWD, path, path); }

Error RemoveAllAt(int dirFd, const std::string& name, const std::string& shown) {
  if (Error e = RefuseNul("lstat", name)) return e;
  struct stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Error() : SysError("lstat", shown, errno);
  }
  if (S_ISDIR(st.st_mode)) {
    Result<DirStack> opened = DirStack::Open(dirFd, name, shown, false);
    if (!opened) return opened.failure();
    DirStack& s = *opened;
    for (;;) {
      Result<std::string> sub = removeFilesUpToADirectory(s);
      if (!sub) return sub.failure();
      if (!sub->empty()) {
        if (Error e = s.Descend(*sub)) return e;
        continue;
      }
      if (s.depth() == 0) break;
      const std::string emptied = s.name(), emptiedPath = s.path();
      if (Error e = s.Ascend()) return e;
      if (::unlinkat(s.fd(), emptied.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return SysError("unlinkat", emptiedPath, errno);
      }
    }
  }
  if (::unlinkat(dirFd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
    return SysError("unlinkat", shown, errno);
  }
  return std::nullopt;
}

}  // namespace tessaloom::util
