// Deep directory chains for tests (see deep_tree.h).
#include "support/deep_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "util/fs.h"

namespace tessaloom::testing {

// Each level is made and opened relative to the descriptor of the level above, so only the short
// name reaches each system call, however deep the chain grows.
void MakeDeepTree(const std::string& dir, int depth, const std::string& content, const std::string& name) {
  if (::mkdir(dir.c_str(), 0755) != 0) throw std::runtime_error("mkdir " + dir);
  util::UniqueFd cur(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failed openat leaves cur invalid, which ends the loop early; a failed open of dir skips the
  // loop entirely, and both cases then throw below.
  for (int i = 0; i < depth && cur.valid(); ++i) {
    if (::mkdirat(cur.get(), name.c_str(), 0755) != 0) throw std::runtime_error("mkdir at depth " + std::to_string(i));
    // openat runs on the parent descriptor before reset replaces it with the child's.
    cur.reset(::openat(cur.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!cur.valid()) throw std::runtime_error("open in " + dir);
  util::UniqueFd leaf(::openat(cur.get(), "leaf", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!leaf.valid() || util::WriteAll(leaf.get(), content, "leaf")) throw std::runtime_error("leaf in " + dir);
}

// The depth is the number of directories called name that can be opened in a row from dir, so
// MakeDeepTree(dir, 3, "x") reads back as "3:x", a missing leaf gives "3:", and an unopenable dir
// gives "absent".
std::string DescribeDeepTree(const std::string& dir, const std::string& name) {
  util::UniqueFd cur(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!cur.valid()) return "absent";
  int depth = 0;
  // next is tested before cur takes it, so cur keeps the deepest directory that opened.
  for (util::UniqueFd next;
       (next = util::UniqueFd(::openat(cur.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))).valid();) {
    cur = std::move(next);
    ++depth;
  }
  std::string content;
  util::UniqueFd leaf(::openat(cur.get(), "leaf", O_RDONLY | O_CLOEXEC));
  char buf[256];
  // A read error ends the loop like end of file, keeping what was read so far.
  for (ssize_t n; leaf.valid() && (n = ::read(leaf.get(), buf, sizeof buf)) > 0;) content.append(buf, size_t(n));
  return std::to_string(depth) + ":" + content;
}

}  // namespace tessaloom::testing
