// The current directory changed for one scope and restored when it ends, also
// when an assertion leaves the test early, so no later test runs elsewhere.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tessaloom::testing {

class ScopedCwd {
 public:
  // Enters dir; the directory left is held open, so returning works even when
  // its path has changed meanwhile.
  explicit ScopedCwd(const std::string& dir) : old_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (old_ < 0) throw std::runtime_error(std::string("open .: ") + std::strerror(errno));
    if (::chdir(dir.c_str()) != 0) {
      int err = errno;
      ::close(old_);
      throw std::runtime_error("chdir " + dir + ": " + std::strerror(err));
    }
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;
  ~ScopedCwd() {
    if (::fchdir(old_) != 0) std::abort();  // every later test would run in the wrong place
    ::close(old_);
  }

 private:
  int old_;
};

}  // namespace tessaloom::testing
