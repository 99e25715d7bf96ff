// A position deep inside a directory tree, held with one descriptor however
// deep it is. Descending opens the child relative to the current directory
// and never through a symbolic link; climbing opens ".." and checks that it
// is the directory the walk came from. Depth costs a name per level, not a
// descriptor, and the system only ever sees one name, so a tree deeper than
// PATH_MAX is walked like any other.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "util/fs.h"
#include "util/result.h"

namespace tessaloom::util {

class DirStack {
 public:
  // Opens the directory path (relative to the directory atFd, or AT_FDCWD)
  // as the top of the walk; shown is its path in messages. followLink: a
  // symbolic link there is followed, else refused. Errors
  // "open <shown>: <reason>".
  static Result<DirStack> Open(int atFd, const std::string& path, std::string shown, bool followLink);

  // The current directory.
  int fd() const { return fd_.get(); }
  // 0 at the top.
  size_t depth() const { return frames_.size() - 1; }
  // The current directory's path as messages show it.
  const std::string& path() const { return path_; }
  // The path of name in the current directory, for messages.
  std::string pathOf(std::string_view name) const;
  // The current directory's name in its parent ("" at the top).
  const std::string& name() const { return frames_.back().name; }

  // Enters the subdirectory name (never through a link). Errors
  // "open <path>: <reason>", or "<path>: directory loop" when it is one of
  // the directories the walk is already in (a bind mount of an ancestor).
  Error Descend(const std::string& name);
  // Back to the parent directory (below the top only). Errors "open <parent>: <reason>", or
  // "<parent>: moved during the walk" when ".." is not where the walk came
  // from.
  Error Ascend();

  // The current directory's entries but "." and "..", last name first in
  // byte-wise order (a depth-first walk takes them from the back), each
  // with its d_type (DT_UNKNOWN where the file system gives none). Errors
  // "open <path>: <reason>", "readdirent <path>: <reason>".
  struct Entry {
    std::string name;
    unsigned char type;
  };
  Result<std::vector<Entry>> ListBackwards() const;

 private:
  struct Frame {
    dev_t dev;
    ino_t ino;
    std::string name;
    size_t pathSize;  // of path_ in this directory
  };
  DirStack() = default;

  UniqueFd fd_;
  std::vector<Frame> frames_;
  std::string path_;
};

}  // namespace tessaloom::util
