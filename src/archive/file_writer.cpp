// The extraction's file writer (see file_writer.h). The caller batches
// operations and hands them over under one lock; the amount of data in
// flight is bounded so memory stays small whatever the archive's size.
#include "archive/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::archive {
namespace {

constexpr size_t kBatchBytes = 512 * 1024;
constexpr size_t kBatchOps = 512;
constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;

}  // namespace

FileWriter::FileWriter() : thread_([this] { run(); }) {}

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

void FileWriter::makeDir(std::string path) { push(Op::kMkdir, path); }
void FileWriter::openFile(std::string path, mode_t mode) { push(Op::kOpen, path, mode); }
void FileWriter::write(std::string_view data) { push(Op::kData, data); }
void FileWriter::closeFile() { push(Op::kClose, {}); }

void FileWriter::push(Op::Kind kind, std::string_view text, mode_t mode) {
  batch_.ops.push_back({kind, batch_.bytes.size(), text.size(), mode});
  batch_.bytes += text;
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

void FileWriter::apply(const Op& o, const std::string& bytes) {
  const std::string_view text(bytes.data() + o.off, o.len);
  auto fail = [&](std::string e) {
    std::lock_guard<std::mutex> lock(mu_);
    error_ = std::move(e);
    failed_ = true;
  };
  switch (o.kind) {
    case Op::kMkdir:
      (void)util::MkdirAll(std::string(text), 0755);
      break;
    case Op::kOpen:
      // A failure shows in the open below. A directory made once stays one,
      // so files of the same directory need not ask again.
      path_ = text;
      if (std::string dir = util::Dir(path_); dir != lastDir_) {
        (void)util::MkdirAll(dir, 0755);
        lastDir_ = std::move(dir);
      }
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, o.mode);
      if (fd_ < 0) fail(*util::SysError("open", path_, errno));
      break;
    case Op::kData:
      if (util::Error e = util::WriteAll(fd_, text, path_)) fail(*e);
      break;
    case Op::kClose:
      // A full disk or quota (ENOSPC, EDQUOT) may show only here, on file
      // systems that write back late.
      if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR) fail(*util::SysError("close", path_, errno));
      fd_ = -1;
      break;
  }
}

}  // namespace tessaloom::archive
