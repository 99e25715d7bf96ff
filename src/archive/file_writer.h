// Writes the files of an extraction on a second thread, so that the disk
// work overlaps with downloading, hashing and decompressing. Operations run
// strictly in the order they were queued, and after the first failure none
// runs any more, so what ends up on disk is what a sequential extraction
// stopping at that failure would leave.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "util/result.h"

namespace tessaloom::archive {

class FileWriter {
 public:
  FileWriter();
  ~FileWriter();  // discards what is still queued and waits for the thread
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Creates path and its missing parents with 0755 (before the umask);
  // failures are ignored.
  void makeDir(std::string path);
  // Opens path write-only, created with mode (before the umask) or truncated
  // keeping its bits; its parent directories are made first (failures
  // ignored). An open failure is the writer's error.
  void openFile(std::string path, mode_t mode);
  void write(std::string_view data);
  // Closes the file; a close that fails (a full disk reported late) is the
  // writer's error.
  void closeFile();

  // True once an operation has failed (the error is given by finish).
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  // Waits until everything queued has run; the first failure, if any.
  util::Error finish();

 private:
  struct Op {
    enum Kind { kMkdir, kOpen, kData, kClose } kind;
    size_t off = 0, len = 0;  // the path or the data, in the batch's bytes
    mode_t mode = 0;
  };
  // Operations with their paths and data in one buffer; batches are reused,
  // so their memory is touched once and not allocated anew for every chunk.
  struct Batch {
    std::vector<Op> ops;
    std::string bytes;
  };
  void push(Op::Kind kind, std::string_view text, mode_t mode = 0);
  void flush();
  void run();
  void apply(const Op& o, const std::string& bytes);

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
  int fd_ = -1;
  std::string path_;
  std::string lastDir_;
  std::thread thread_;
};

}  // namespace tessaloom::archive
