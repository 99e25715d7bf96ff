// A fresh directory under /tmp for one test, removed with everything in it
// when the test ends.
#pragma once
#include <string>

namespace tessaloom::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + rel
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Small file helpers for tests; each throws on failure.
void WriteFile(const std::string& path, const std::string& content, int mode = 0644);
std::string ReadFile(const std::string& path);
// Permission bits (07777) of a path, links not followed; -1 when absent.
int ModeOf(const std::string& path);
// The current directory as get_current_dir_name() gives it ($PWD when that
// names it), without leaking the buffer.
std::string CurrentDirName();

}  // namespace tessaloom::testing
