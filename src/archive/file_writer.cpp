// The extraction's file writer (see file_writer.h). The caller batches
// operations and hands them over under one lock; the amount of data in
// flight is bounded so memory stays small whatever the archive's size.
#include "archive/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/beneath.h"
#include "util/path.h"

namespace tessaloom::archive {
namespace {

constexpr size_t kBatchBytes = 512 * 1024;
constexpr size_t kBatchOps = 512;
constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;

// rel's last element, and the directory above it ("" for the root).
std::string baseOf(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string::npos ? rel : rel.substr(slash + 1);
}
std::string dirOf(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

}  // namespace

FileWriter::FileWriter(std::string root) : rootPath_(util::Clean(root)), thread_([this] { run(); }) {}

FileWriter::~FileWriter() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
    queue_.clear();
  }
  cv_.notify_all();
  thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void FileWriter::makeDir(std::string_view rel) { push(Op::kMkdir, rel); }
void FileWriter::openFile(std::string_view rel, mode_t mode, const struct timespec& mtime) {
  push(Op::kOpen, rel, {}, mode, mtime);
}
void FileWriter::write(std::string_view data) { push(Op::kData, data); }
void FileWriter::closeFile() { push(Op::kClose, {}); }
void FileWriter::symlink(std::string_view rel, std::string_view target, const struct timespec& mtime) {
  push(Op::kSymlink, rel, target, 0, mtime);
}
void FileWriter::hardLink(std::string_view rel, std::string_view targetRel) { push(Op::kHardLink, rel, targetRel); }
void FileWriter::setDirTime(std::string_view rel, const struct timespec& mtime) {
  push(Op::kDirTime, rel, {}, 0, mtime);
}

void FileWriter::push(Op::Kind kind, std::string_view text, std::string_view text2, mode_t mode,
                      const struct timespec& mtime) {
  batch_.ops.push_back({kind, batch_.bytes.size(), text.size(), text2.size(), mode, mtime});
  batch_.bytes += text;
  batch_.bytes += text2;
  if (batch_.bytes.size() >= kBatchBytes || batch_.ops.size() >= kBatchOps) flush();
}

void FileWriter::flush() {
  if (batch_.ops.empty()) return;
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return queuedBytes_ < kMaxQueuedBytes || failed_; });
  Batch next;
  if (!spare_.empty()) {
    next = std::move(spare_.back());
    spare_.pop_back();
  }
  if (!failed_) {
    queuedBytes_ += batch_.bytes.size();
    queue_.push_back(std::move(batch_));
  }
  lock.unlock();
  cv_.notify_all();
  batch_ = std::move(next);
  batch_.ops.clear();
  batch_.bytes.clear();
  if (batch_.bytes.capacity() < kBatchBytes) batch_.bytes.reserve(2 * kBatchBytes);
}

util::Error FileWriter::finish() {
  flush();
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return (queue_.empty() && !busy_) || failed_; });
  if (failed_) return error_;
  return std::nullopt;
}

void FileWriter::run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Batch b = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    for (const Op& o : b.ops) {
      if (failed_) break;
      apply(o, b.bytes);
    }
    lock.lock();
    busy_ = false;
    queuedBytes_ -= b.bytes.size();
    spare_.push_back(std::move(b));
    if (failed_) queue_.clear();
    cv_.notify_all();
  }
}

void FileWriter::fail(util::Error e) {
  std::lock_guard<std::mutex> lock(mu_);
  error_ = *e;
  failed_ = true;
}

void FileWriter::apply(const Op& o, const std::string& bytes) {
  const std::string_view text(bytes.data() + o.off, o.len);
  if (o.kind == Op::kData) {
    if (util::Error e = util::WriteAll(fd_, text, path_)) fail(e);
    return;
  }
  if (o.kind == Op::kClose) {
    // A full disk or quota (ENOSPC, EDQUOT) may show only at the close, on
    // file systems that write back late. The time goes last, after the data.
    if (fd_ < 0) return;
    const struct timespec times[2] = {kNoTime, fileTime_};
    if (fileTime_.tv_nsec != UTIME_OMIT && ::futimens(fd_, times) != 0) fail(util::SysError("utimensat", path_, errno));
    if (::close(fd_) != 0 && errno != EINTR && !failed_) fail(util::SysError("close", path_, errno));
    fd_ = -1;
    return;
  }
  if (!root_.valid() && !openRoot()) return;
  const std::string rel(text);
  switch (o.kind) {
    case Op::kMkdir:
      if (!rel.empty()) {
        const int dir = parentOf(rel, "mkdir", Way::kMakeQuietly);
        if (dir >= 0) (void)::mkdirat(dir, baseOf(rel).c_str(), 0755);
      }
      break;
    case Op::kOpen:
      fileTime_ = o.mtime;
      createFile(rel, o.mode);
      break;
    case Op::kSymlink:
      createSymlink(rel, std::string(bytes.data() + o.off + o.len, o.len2), o.mtime);
      break;
    case Op::kHardLink:
      createHardLink(rel, std::string(bytes.data() + o.off + o.len, o.len2));
      break;
    case Op::kDirTime:
      setDirTimeNow(rel, o.mtime);
      break;
    default:
      break;
  }
}

bool FileWriter::openRoot() {
  (void)util::MkdirAll(rootPath_, 0755);  // a failure shows in the open
  root_.reset(::open(rootPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root_.valid()) return true;
  fail(util::SysError("open", rootPath_, errno));
  return false;
}

// The directory above rel, beneath the root and reached through no link;
// missing directories are made unless the way is kFind. A directory made
// once stays one (no entry replaces a directory), so the last one opened
// serves the next entries of the same directory. Failures are the writer's
// error only for kMake; those that name no link are worded "<op> <path of
// rel>: <reason>".
int FileWriter::parentOf(const std::string& rel, const std::string& op, Way way) {
  const std::string path = util::Join({rootPath_, rel});
  const bool report = way == Way::kMake;
  if (util::Error e = util::RefuseNul(op, path)) {
    if (report) fail(e);
    return -1;
  }
  std::string dir = dirOf(rel);
  if (dir_.valid() && dir == dirRel_) return dir_.get();
  util::Result<util::UniqueFd> fd = util::OpenInside(root_.get(), rootPath_, dir, true);
  if (!fd && fd.failure().errnum() == ENOENT && way != Way::kFind) {
    fd = util::OpenDirBeneath(root_.get(), rootPath_, dir, 0755);
  }
  if (!fd) {
    if (report) {
      const int err = fd.failure().errnum();
      fail(err == ENOTDIR || err == ENOENT ? util::SysError(op, path, err) : fd.failure());
    }
    return -1;
  }
  dir_ = std::move(*fd);
  dirRel_ = std::move(dir);
  return dir_.get();
}

bool FileWriter::clearName(int dirFd, const std::string& name, const std::string& op, const std::string& path) {
  struct stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
  if (S_ISDIR(st.st_mode)) {
    fail(util::SysError(op, path, op == "open" ? EISDIR : EEXIST));
    return false;
  }
  if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
    fail(util::SysError("unlink", path, errno));
    return false;
  }
  return true;
}

void FileWriter::createFile(const std::string& rel, mode_t mode) {
  path_ = util::Join({rootPath_, rel});
  if (rel.empty()) return fail(util::SysError("open", path_, EISDIR));
  const int dir = parentOf(rel, "open", Way::kMake);
  if (dir < 0) return;
  const std::string name = baseOf(rel);
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  fd_ = ::openat(dir, name.c_str(), kFlags, mode);
  if (fd_ < 0 && errno == EEXIST) {
    // A later entry of the same name: a new file takes the old one's place
    // (and its permission bits), so a hard link to the old one keeps the
    // old data and a link is never written through.
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 0777;
    if (!clearName(dir, name, "open", path_)) return;
    fd_ = ::openat(dir, name.c_str(), kFlags, mode);
  }
  if (fd_ < 0) fail(util::SysError("open", path_, errno));
}

void FileWriter::createSymlink(const std::string& rel, const std::string& target, const struct timespec& mtime) {
  const std::string path = util::Join({rootPath_, rel});
  if (rel.empty()) return fail(util::SysError("symlink", path, EEXIST));
  if (util::Error e = util::RefuseNul("symlink", target)) return fail(e);
  const int dir = parentOf(rel, "symlink", Way::kMake);
  if (dir < 0) return;
  const std::string name = baseOf(rel);
  int r = ::symlinkat(target.c_str(), dir, name.c_str());
  if (r != 0 && errno == EEXIST) {
    if (!clearName(dir, name, "symlink", path)) return;
    r = ::symlinkat(target.c_str(), dir, name.c_str());
  }
  if (r != 0) return fail(util::SysError("symlink", path, errno));
  const struct timespec times[2] = {kNoTime, mtime};
  if (mtime.tv_nsec != UTIME_OMIT && ::utimensat(dir, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    fail(util::SysError("utimensat", path, errno));
  }
}

void FileWriter::createHardLink(const std::string& rel, const std::string& targetRel) {
  const std::string path = util::Join({rootPath_, rel});
  const std::string targetPath = util::Join({rootPath_, targetRel});
  if (rel.empty()) return fail(util::SysError("link", path, EEXIST));
  // The target's directory first, without keeping it: the entry's own
  // directory is the one worth keeping for the entries that follow.
  util::UniqueFd targetDir;
  {
    if (util::Error e = util::RefuseNul("link", targetPath)) return fail(e);
    util::Result<util::UniqueFd> fd = util::OpenInside(root_.get(), rootPath_, dirOf(targetRel), true);
    if (!fd) return fail(fd.failure());
    targetDir = std::move(*fd);
  }
  const std::string targetName = baseOf(targetRel);
  struct stat target;
  if (targetRel.empty() || ::fstatat(targetDir.get(), targetName.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
    return fail(util::SysError("link", targetPath, targetRel.empty() ? EISDIR : errno));
  }
  if (!S_ISREG(target.st_mode)) return fail(util::Error(targetPath + ": not a regular file"));
  const int dir = parentOf(rel, "link", Way::kMake);
  if (dir < 0) return;
  const std::string name = baseOf(rel);
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == target.st_dev &&
      st.st_ino == target.st_ino) {
    return;  // already that file
  }
  int r = ::linkat(targetDir.get(), targetName.c_str(), dir, name.c_str(), 0);
  if (r != 0 && errno == EEXIST) {
    if (!clearName(dir, name, "link", path)) return;
    r = ::linkat(targetDir.get(), targetName.c_str(), dir, name.c_str(), 0);
  }
  if (r != 0) fail(util::SysError("link", path, errno));
}

void FileWriter::setDirTimeNow(const std::string& rel, const struct timespec& mtime) {
  const std::string path = util::Join({rootPath_, rel});
  util::UniqueFd opened;
  int fd = root_.get();
  if (!rel.empty()) {
    const int dir = parentOf(rel, "utimensat", Way::kFind);
    if (dir < 0) return;
    opened.reset(::openat(dir, baseOf(rel).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) return;
    fd = opened.get();
  }
  const struct timespec times[2] = {kNoTime, mtime};
  if (::futimens(fd, times) != 0) fail(util::SysError("utimensat", path, errno));
}

}  // namespace tessaloom::archive
