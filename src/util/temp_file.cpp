// Temporary files beside their destination (see temp_file.h).
#include "util/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>

#include "util/signal_cleanup.h"

namespace tessaloom::util {
namespace {

constexpr int kAttempts = 100;

// Six random letters and digits.
std::string randomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  unsigned long long bits = (static_cast<unsigned long long>(rd()) << 32) | rd();
  std::string s(6, 'X');
  for (char& c : s) {
    c = kChars[bits % (sizeof kChars - 1)];
    bits /= sizeof kChars - 1;
  }
  return s;
}

}  // namespace

Result<TempFile> TempFile::Create(const std::string& dest, mode_t mode, ErrorsName naming) {
  // The directory part is kept as written (not cleaned), so the file is in
  // the destination's own directory whatever links the path goes through.
  const size_t nameAt = dest.find_last_of('/') + 1;  // 0 when there is no '/'
  const std::string base = dest.substr(0, nameAt) + "." + dest.substr(nameAt) + ".tmp-";
  for (int attempt = 1;; ++attempt) {
    std::string path = base + randomSuffix();
    // Listed for removal before it exists: a signal (to any thread) right
    // after the open must not leave it behind. Until the open succeeds the
    // name is nobody's (it is random and made exclusively), and it is taken
    // off the list again when the open fails.
    const int slot = RegisterSignalCleanup(path);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return TempFile(dest, std::move(path), UniqueFd(fd), naming, slot);
    const int openErr = errno;
    UnregisterSignalCleanup(slot);
    errno = openErr;
    if (errno != EEXIST || attempt == kAttempts) {
      return Result<TempFile>::Fail(SysError("open", naming == ErrorsName::kDestination ? dest : path, errno));
    }
  }
}

TempFile::TempFile(TempFile&& o) noexcept
    : dest_(std::move(o.dest_)),
      path_(std::move(o.path_)),
      fd_(std::move(o.fd_)),
      naming_(o.naming_),
      cleanupSlot_(o.cleanupSlot_) {
  o.path_.clear();
  o.cleanupSlot_ = -1;
}

TempFile::~TempFile() {
  fd_.reset();  // the outcome of closing is not looked at
  if (!path_.empty()) ::unlink(path_.c_str());
  UnregisterSignalCleanup(cleanupSlot_);  // after the unlink: no moment without either
}

Error TempFile::Write(std::string_view data) { return WriteAll(fd_.get(), data, shown()); }

Error TempFile::WriteFrom(Stream& body, size_t chunk) {
  std::unique_ptr<char[]> buf(new char[chunk]);
  for (;;) {
    ReadResult r = body.Read(buf.get(), chunk);
    if (r.n > 0) {
      if (Error e = Write(std::string_view(buf.get(), r.n))) return e;
    }
    if (r.status == ReadResult::kEnd) return std::nullopt;
    if (r.status == ReadResult::kError) return r.error;
  }
}

Error TempFile::Chmod(mode_t mode) {
  if (::fchmod(fd_.get(), mode) != 0) return SysError("chmod", shown(), errno);
  return std::nullopt;
}

Error TempFile::Commit() {
  Error err;
  if (::close(fd_.release()) != 0) {
    err = SysError("close", shown(), errno);
  } else if (::rename(path_.c_str(), dest_.c_str()) != 0) {
    err = SysError("rename", naming_ == ErrorsName::kDestination ? dest_ : path_ + " " + dest_, errno);
  }
  if (err) ::unlink(path_.c_str());
  UnregisterSignalCleanup(cleanupSlot_);
  cleanupSlot_ = -1;
  path_.clear();
  return err;
}

}  // namespace tessaloom::util
