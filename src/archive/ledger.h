// What an extraction remembers of the entries it has queued, so that links
// are judged before anything is written for them: regular files (a hard link
// may name only one of them), symbolic links (no later entry may go through
// one) and directories with their times (set once every entry is written,
// since creating an entry in a directory changes its time). Paths are
// relative to the extraction root and cleaned ("" is the root itself).
// Memory is bounded: past kMaxBytes of bookkeeping the extraction ends.
#pragma once
#include <time.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "util/result.h"

namespace tessaloom::archive {

// Whether a symbolic link at rel pointing to target stays inside the root,
// judged on the text alone from the link's own directory: no absolute
// target, no ".." climbing above the root, and no ".." after another element
// (that element may itself be a link, whose ".." leads wherever its target's
// parent is).
bool SymlinkStaysInside(std::string_view rel, std::string_view target);

class Ledger {
 public:
  static constexpr size_t kMaxBytes = 64 << 20;
  explicit Ledger(size_t maxBytes = kMaxBytes) : maxBytes_(maxBytes) {}

  struct DirTime {
    std::string rel;
    struct timespec mtime;
  };

  // Each refuses an entry (recorded as name) with the tool's message, or
  // gives no error: "tar: <name> goes through the symbolic link <link>",
  // "tar: link <name> -> <target> leads outside the archive", "tar: hard
  // link <name> -> <target> names no earlier file of the archive" (targetRel
  // is the target below the root, empty when it lies outside).
  util::Error checkPath(const std::string& rel, std::string_view name) const;
  util::Error checkSymlink(const std::string& rel, std::string_view name, std::string_view target) const;
  util::Error checkHardLink(std::string_view name, std::string_view target, const std::string* targetRel) const;

  // What an entry puts at rel; "tar: too many entries to keep track of" once
  // the bookkeeping would pass maxBytes.
  util::Error file(const std::string& rel);
  util::Error symlink(const std::string& rel, std::string_view name);
  util::Error dir(const std::string& rel, const struct timespec& mtime);

  // The directories recorded, in archive order.
  const std::vector<DirTime>& dirs() const { return dirs_; }

 private:
  util::Error spend(size_t bytes);

  // Files by a hash of their path: a few bytes each whatever the path's
  // length. A hash shared by two paths could let a hard link name a file
  // this archive did not write, but the writer still finds it a regular
  // file beneath the root reached through no link.
  std::unordered_set<size_t> files_;
  std::unordered_map<std::string, std::string> links_;  // path -> name as recorded
  std::vector<DirTime> dirs_;
  size_t maxBytes_;
  size_t bytes_ = 0;
};

}  // namespace tessaloom::archive
