// OpenDirBeneath and MakeDirBeneath (see beneath.h): one element at a time,
// each opened relative to the one before with O_NOFOLLOW.
#include "util/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "util/path.h"

namespace tessaloom::util {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Why name in dirFd could not be opened as a directory.
Error whyNotADirectory(int dirFd, const std::string& name, const std::string& path, int err) {
  struct stat st;
  if ((err == ELOOP || err == ENOTDIR) && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return Error(path + " is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return SysError("mkdir", path, ENOTDIR);
  }
  return SysError("open", path, err);
}

}  // namespace

Result<UniqueFd> OpenDirBeneath(int baseFd, const std::string& base, std::string_view rel, mode_t mode) {
  using R = Result<UniqueFd>;
  if (Error e = RefuseNul("mkdir", Join({base, rel}))) return R::Fail(e);
  UniqueFd cur(::openat(baseFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!cur.valid()) return R::Fail(SysError("open", base, errno));
  std::string path = Clean(base);
  while (!rel.empty()) {
    size_t slash = rel.find('/');
    const std::string name(rel.substr(0, slash));
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") return R::Fail(Error(path + "/..: leads outside " + base));
    path = Join({path, name});
    if (::mkdirat(cur.get(), name.c_str(), mode) != 0 && errno != EEXIST) {
      return R::Fail(SysError("mkdir", path, errno));
    }
    UniqueFd next(::openat(cur.get(), name.c_str(), kDirFlags));
    if (!next.valid()) return R::Fail(whyNotADirectory(cur.get(), name, path, errno));
    cur = std::move(next);
  }
  return cur;
}

Result<UniqueFd> MakeDirBeneath(const std::string& base, std::string_view rel, mode_t mode) {
  const std::string dir = base.empty() ? "." : base;
  if (Error e = MkdirAll(dir, mode)) return Result<UniqueFd>::Fail(e);
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Result<UniqueFd>::Fail(SysError("open", dir, errno));
  return OpenDirBeneath(fd.get(), dir, rel, mode);
}

}  // namespace tessaloom::util
