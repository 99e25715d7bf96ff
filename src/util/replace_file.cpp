// ReplaceFile (see replace_file.h).
#include "util/replace_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "util/fs.h"
#include "util/temp_file.h"

namespace tessaloom::util {

Error ReplaceFile(const std::string& path, std::string_view data, WriteMode mode) {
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

}  // namespace tessaloom::util
