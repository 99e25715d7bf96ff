// Writes the files of an extraction on a second thread, so that the disk
// work overlaps with downloading, hashing and decompressing. Operations run
// strictly in the order they were queued, and after the first failure none
// runs any more, so what ends up on disk is what a sequential extraction
// stopping at that failure would leave.
//
// Every path is relative to the extraction root and cleaned. Nothing is
// created through a link: parent directories are opened beneath the root
// with no symbolic link on the way (openat2 RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS, util::OpenInside), the last element is created
// exclusively and never followed. A file or link already at a name is
// removed first, so a write never reaches another file through a link.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "util/fs.h"
#include "util/result.h"

namespace tessaloom::archive {

// A time whose tv_nsec is UTIME_OMIT leaves the file's time as it is.
constexpr struct timespec kNoTime = {0, UTIME_OMIT};

class FileWriter {
 public:
  // root is made with its missing parents (links followed: the caller chose
  // it) on the first operation.
  explicit FileWriter(std::string root);
  ~FileWriter();  // discards what is still queued and waits for the thread
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Creates rel and its missing parents with 0755 (before the umask);
  // failures are ignored.
  void makeDir(std::string_view rel);
  // Creates rel write-only with mode (before the umask); its missing parent
  // directories are made first. A file already there is replaced by a new
  // one with its permission bits, a link by a file with mode. A failure is
  // the writer's error.
  void openFile(std::string_view rel, mode_t mode, const struct timespec& mtime);
  void write(std::string_view data);
  // Sets the file's modification time, then closes it; a close that fails
  // (a full disk reported late) is the writer's error.
  void closeFile();
  // Creates the symbolic link rel -> target with its modification time,
  // replacing a file or link of that name.
  void symlink(std::string_view rel, std::string_view target, const struct timespec& mtime);
  // Links rel to the regular file targetRel, replacing a file or link of
  // that name.
  void hardLink(std::string_view rel, std::string_view targetRel);
  // Sets the modification time of the directory rel; nothing when rel is no
  // directory (its creation may have failed quietly).
  void setDirTime(std::string_view rel, const struct timespec& mtime);
  // The access times are left as the extraction made them.

  // True once an operation has failed (the error is given by finish).
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  // Waits until everything queued has run; the first failure, if any.
  util::Error finish();

 private:
  struct Op {
    enum Kind { kMkdir, kOpen, kData, kClose, kSymlink, kHardLink, kDirTime } kind;
    size_t off = 0, len = 0;  // the path or the data, in the batch's bytes
    size_t len2 = 0;          // a link's target, right after the path
    mode_t mode = 0;
    struct timespec mtime = kNoTime;
  };
  // Operations with their paths and data in one buffer; batches are reused,
  // so their memory is touched once and not allocated anew for every chunk.
  struct Batch {
    std::vector<Op> ops;
    std::string bytes;
  };
  void push(Op::Kind kind, std::string_view text, std::string_view text2 = {}, mode_t mode = 0,
            const struct timespec& mtime = kNoTime);
  void flush();
  void run();
  void apply(const Op& o, const std::string& bytes);
  void fail(util::Error e);

  // Writer thread's helpers; -1 and the writer's error set on failure.
  bool openRoot();
  enum class Way { kMake, kMakeQuietly, kFind };
  int parentOf(const std::string& rel, const std::string& op, Way way);
  void createFile(const std::string& rel, mode_t mode);
  void createSymlink(const std::string& rel, const std::string& target, const struct timespec& mtime);
  void createHardLink(const std::string& rel, const std::string& targetRel);
  void setDirTimeNow(const std::string& rel, const struct timespec& mtime);
  // Removes what stands at name in dirFd for an entry of that name; false
  // (with the error "<op> <path>: <reason>") when it is a directory.
  bool clearName(int dirFd, const std::string& name, const std::string& op, const std::string& path);

  Batch batch_;  // filled by the caller, handed over in one piece

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Batch> queue_;
  std::vector<Batch> spare_;
  size_t queuedBytes_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  std::atomic<bool> failed_{false};
  std::string error_;

  // Writer thread's own state.
  const std::string rootPath_;
  util::UniqueFd root_;
  util::UniqueFd dir_;   // the last parent directory opened, kept for the next entry
  std::string dirRel_;
  int fd_ = -1;
  std::string path_;
  struct timespec fileTime_ = kNoTime;
  std::thread thread_;
};

}  // namespace tessaloom::archive
