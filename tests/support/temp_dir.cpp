// Temporary directories and file helpers for tests.
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::testing {

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place and creates the directory with mode 0700;
  // failure throws, so a test never runs without its directory.
  char tmpl[] = "/tmp/tessaloom-test-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Make every directory writable again so a test that removed write bits
  // does not leave its tree behind.
  std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null";
  (void)std::system(cmd.c_str());
  util::RemoveAll(path_);
}

// The parent directory is made first, and the stream closes at the end of its block so the
// contents are flushed before chmod, which sets mode exactly, with no umask applied.
void WriteFile(const std::string& path, const std::string& content, int mode) {
  if (auto e = util::MkdirAll(util::Dir(path), 0755)) throw std::runtime_error(*e);
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f << content;
  }
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

std::string ReadFile(const std::string& path) {
  auto r = util::ReadFile(path);
  if (!r) throw std::runtime_error(r.error());
  return r.value();
}

// lstat reports a symbolic link's own mode, not its target's; the mask keeps the permission,
// setuid, setgid and sticky bits, so 0100755 gives 0755, and a missing path gives -1.
int ModeOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

std::string CurrentDirName() {
  // get_current_dir_name returns malloc'd memory; the unique_ptr frees it after the string has
  // copied it.
  std::unique_ptr<char, decltype(&std::free)> dir(::get_current_dir_name(), &std::free);
  if (!dir) throw std::runtime_error("get_current_dir_name failed");
  return dir.get();
}

}  // namespace tessaloom::testing
