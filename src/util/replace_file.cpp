// ReplaceFile (see replace_file.h).
#include "util/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "util/fs.h"
#include "util/temp_file.h"

namespace tessaloom::util {

Error ReplaceFile(const std::string& path, std::string_view data, WriteMode mode) {
  if (Error e = RefuseNul("open", path)) return e;
  // lstat: a link at path is replaced like a file, its target's bits do not count.
  struct stat st;
  bool keepBits = false;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return SysError("open", path, EISDIR);
    keepBits = mode.old == OldMode::kKeep && S_ISREG(st.st_mode);
  }
  Result<TempFile> tmp = TempFile::Create(path, mode.mode, ErrorsName::kDestination);
  if (!tmp) return tmp.failure();
  // The old bits as they are: they were reduced by the umask when first made.
  if (keepBits) {
    if (Error e = tmp->Chmod(st.st_mode & 0777)) return e;
  }
  if (Error e = tmp->Write(data)) return e;
  return tmp->Commit();
}

Error WriteNewFile(const std::string& path, std::string_view data, mode_t mode) {
  if (Error e = RefuseNul("open", path)) return e;
  Result<TempFile> tmp = TempFile::Create(path, mode, ErrorsName::kDestination);
  if (!tmp) return tmp.failure();
  if (Error e = tmp->Write(data)) return e;
  // link() never replaces what is there; the temporary name goes with tmp.
  if (::link(tmp->path().c_str(), path.c_str()) == 0) return std::nullopt;
  int err = errno;
  if (err == EPERM || err == EOPNOTSUPP) {
    // A file system without hard links: a rename that refuses to replace
    // (tmp then finds nothing left to remove).
    if (::renameat2(AT_FDCWD, tmp->path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return std::nullopt;
    err = errno;
  }
  return SysError(err == EEXIST ? "open" : "link", path, err);
}

}  // namespace tessaloom::util
