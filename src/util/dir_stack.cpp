// DirStack (see dir_stack.h).
#include "util/dir_stack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tessaloom::util {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

Result<DirStack> DirStack::Open(int atFd, const std::string& path, std::string shown, bool followLink) {
  if (Error e = RefuseNul("open", path)) return Result<DirStack>::Fail(e);
  DirStack s;
  // O_DIRECTORY makes a non-directory fail here; O_NOFOLLOW is added only when followLink is
  // false, so only the top may be reached through a symbolic link.
  s.fd_.reset(::openat(atFd, path.c_str(), kDirFlags | (followLink ? 0 : O_NOFOLLOW)));
  struct stat st;
  if (!s.fd_.valid() || ::fstat(s.fd_.get(), &st) != 0) return Result<DirStack>::Fail(SysError("open", shown, errno));
  s.path_ = std::move(shown);
  // The top frame's device and inode let Descend detect a loop back to it and let Ascend check
  // "..". Its empty name and the length of the shown path let Ascend cut path_ back to this level.
  s.frames_.push_back({st.st_dev, st.st_ino, "", s.path_.size()});
  return s;
}

std::string DirStack::pathOf(std::string_view name) const {
  std::string p = path_;
  p += '/';
  p += name;
  return p;
}

Error DirStack::Descend(const std::string& name) {
  const std::string child = pathOf(name);
  if (Error e = RefuseNul("open", child)) return e;
  // Opened relative to the current descriptor, so the system sees only one name at any depth.
  // O_NOFOLLOW makes a link in the child's place fail instead of being entered.
  UniqueFd sub(::openat(fd_.get(), name.c_str(), kDirFlags | O_NOFOLLOW));
  struct stat st;
  if (!sub.valid() || ::fstat(sub.get(), &st) != 0) return SysError("open", child, errno);
  // Every open level is compared, not just the parent, so re-entering any ancestor is caught; the
  // check costs one pass over the stack per level.
  for (const Frame& f : frames_) {
    if (f.dev == st.st_dev && f.ino == st.st_ino) return Error(child + ": directory loop");
  }
  // The old descriptor is replaced, and closed, only after every check passes. On any error the
  // walk stays in the directory it was in.
  fd_ = std::move(sub);
  path_ = child;
  frames_.push_back({st.st_dev, st.st_ino, name, path_.size()});
  return std::nullopt;
}

Error DirStack::Ascend() {
  // One frame means the walk is at its top, where ".." is outside the walk.
  if (frames_.size() < 2) return Error(path_ + ": the top of the walk has no parent in it");
  const Frame& parent = frames_[frames_.size() - 2];
  // For example, path_ "top/a/b" with the parent frame's pathSize 5 gives "top/a".
  const std::string parentPath = path_.substr(0, parent.pathSize);
  UniqueFd up(::openat(fd_.get(), "..", kDirFlags));
  struct stat st;
  if (!up.valid() || ::fstat(up.get(), &st) != 0) return SysError("open", parentPath, errno);
  // Device and inode must match what was recorded on the way down. Otherwise the walk would
  // continue somewhere other than the directory it came from.
  if (st.st_dev != parent.dev || st.st_ino != parent.ino) return Error(parentPath + ": moved during the walk");
  fd_ = std::move(up);
  path_ = parentPath;
  frames_.pop_back();
  return std::nullopt;
}

Result<std::vector<DirStack::Entry>> DirStack::ListBackwards() const {
  using R = Result<std::vector<Entry>>;
  // fdopendir takes over the descriptor it is given and closedir closes it. Listing through a
  // separate descriptor for "." leaves fd_ open.
  int listFd = ::openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listFd < 0 ? nullptr : ::fdopendir(listFd);
  if (!d) {
    int err = errno;
    // fdopendir failed, so the descriptor is still ours to close; the saved errno is reported, not
    // one changed by close.
    if (listFd >= 0) ::close(listFd);
    return R::Fail(SysError("open", path(), err));
  }
  std::vector<Entry> entries;
  // readdir returns null both at the end and on failure. Only a nonzero errno after the loop tells
  // a failure apart.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), e->d_type});
  }
  int readErr = errno;
  ::closedir(d);
  if (readErr != 0) return R::Fail(SysError("readdirent", path(), readErr));
  // Descending order: names a, b, c are stored c, b, a, so a walk taking entries from the back
  // gets them in ascending order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name > b.name; });
  return entries;
}

}  // namespace tessaloom::util
