// ReplaceFile (see replace_file.h).
#include "util/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::util {

namespace {

// The temporary file: removed when the scope ends unless it was renamed.
struct tempFile {
  std::string path;
  UniqueFd fd;
  bool kept = false;
  ~tempFile() {
    fd.reset();
    if (!kept && !path.empty()) ::unlink(path.c_str());
  }
};

// Creates "<dir>/.<name>.tmp-<random>" exclusively, so neither a leftover
// nor a planted link is ever written through.
Error createTemp(tempFile& t, const std::string& dest, mode_t mode) {
  std::random_device rd;
  const std::string base = Join({Dir(dest), "." + dest.substr(dest.find_last_of('/') + 1)});
  for (int attempt = 0;; ++attempt) {
    std::string path = base + ".tmp-" + std::to_string(rd() % 1000000000u);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      t.path = std::move(path);
      t.fd.reset(fd);
      return std::nullopt;
    }
    if (errno != EEXIST || attempt >= 100) return SysError("open", dest, errno);
  }
}

}  // namespace

Error ReplaceFile(const std::string& path, std::string_view data, WriteMode mode) {
  // lstat: a link at path is replaced like a file, its target's bits do not count.
  struct stat st;
  bool keepBits = false;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return SysError("open", path, EISDIR);
    keepBits = mode.old == OldMode::kKeep && S_ISREG(st.st_mode);
  }
  tempFile tmp;
  if (Error e = createTemp(tmp, path, mode.mode)) return e;
  // The old bits as they are: they were reduced by the umask when first made.
  if (keepBits && ::fchmod(tmp.fd.get(), st.st_mode & 0777) != 0) return SysError("chmod", path, errno);
  if (Error e = WriteAll(tmp.fd.get(), data, path)) return e;
  if (::close(tmp.fd.release()) != 0) return SysError("close", path, errno);
  if (::rename(tmp.path.c_str(), path.c_str()) != 0) return SysError("rename", path, errno);
  tmp.kept = true;
  return std::nullopt;
}

}  // namespace tessaloom::util
