// A file written under a temporary name beside its destination and renamed
// onto it only when complete, so that a failed or rejected write never
// replaces a good file nor stands in its place. Until then it is also
// removed when SIGINT, SIGTERM or SIGHUP ends the process
// (util/signal_cleanup.h).
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "util/fs.h"
#include "util/result.h"
#include "util/stream.h"

namespace tessaloom::util {

// Which path the errors of a TempFile name.
enum class ErrorsName {
  kTemporary,    // the temporary file ("rename <temporary> <destination>")
  kDestination,  // only the destination, as if it were written in place
};

class TempFile {
 public:
  // Creates "<dir>/.<name>.tmp-XXXXXX" for the destination <dir>/<name>
  // (X: random letters and digits), write-only, with mode (before the
  // umask). The name must be new: O_CREAT|O_EXCL|O_NOFOLLOW, so nothing
  // already there, a file or a planted symbolic link, is opened or written
  // through. Errors "open <temporary path>: <reason>".
  static Result<TempFile> Create(const std::string& dest, mode_t mode,
                                 ErrorsName naming = ErrorsName::kTemporary);

  TempFile(TempFile&& o) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // Closes the file and, unless it was committed, removes it.
  ~TempFile();

  const std::string& path() const { return path_; }
  // Appends data; errors "write <temporary path>: <reason>".
  Error Write(std::string_view data);
  // Appends what body holds up to its end, read chunk bytes at a time;
  // errors: the stream's own, or Write's.
  Error WriteFrom(Stream& body, size_t chunk);
  // Sets the permission bits to exactly mode, whatever the umask; errors
  // "chmod <temporary path>: <reason>".
  Error Chmod(mode_t mode);
  // Closes the file and renames it onto the destination (no fsync: the
  // rename is atomic for readers, not durable across a crash). Errors
  // "close <temporary path>: <reason>" (a write the system could not
  // finish), "rename <temporary path> <destination>: <reason>"; the file is
  // removed then.
  Error Commit();

 private:
  TempFile(std::string dest, std::string path, UniqueFd fd, ErrorsName naming, int cleanupSlot)
      : dest_(std::move(dest)), path_(std::move(path)), fd_(std::move(fd)), naming_(naming), cleanupSlot_(cleanupSlot) {}
  // The path an error names.
  const std::string& shown() const { return naming_ == ErrorsName::kDestination ? dest_ : path_; }

  std::string dest_;
  std::string path_;  // empty once nothing is left to remove
  UniqueFd fd_;
  ErrorsName naming_;
  int cleanupSlot_ = -1;  // in the signal-time removal table
};

}  // namespace tessaloom::util
