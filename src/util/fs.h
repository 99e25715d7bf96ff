// File helpers over POSIX calls, with errors worded the way the tool reports
// them: the operation, the path and the system's reason
// ("open app.yaml: no such file or directory").
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "util/remove_all.h"
#include "util/result.h"

namespace tessaloom::util {

// "<op> <path>: <reason>" for an errno value, which the error carries.
Error SysError(std::string_view op, std::string_view path, int err);
// The system's reason for an errno value, in lower case ("permission denied").
std::string Reason(int err);
// The path as messages show it: a NUL byte is written "\0".
std::string Shown(std::string_view path);
// "<op> <path>: contains a NUL byte" (EINVAL) when the path holds one, which
// the system would read as its end; no error otherwise. Every helper here
// that hands a path to the system asks this first.
Error RefuseNul(std::string_view op, std::string_view path);

// An owned file descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { int f = fd_; fd_ = -1; return f; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// True when the file system reports a status for the path (links followed).
bool FileExists(const std::string& path);
// The whole file; errors "open <path>: ..." or "read <path>: ...".
Result<std::string> ReadFile(const std::string& path);
// Writes all of data to fd; errors "write <path>: ...".
Error WriteAll(int fd, std::string_view data, std::string_view path);
// Creates path and its missing parents with mode (before the umask); an
// existing directory is fine. Errors "mkdir <path>: ...".
Error MkdirAll(const std::string& path, mode_t mode);
// The directory part of a path ("." when there is none).
std::string Dir(const std::string& path);

}  // namespace tessaloom::util
