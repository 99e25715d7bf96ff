// POSIX file helpers (see fs.h).
#include "util/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "util/path.h"

namespace tessaloom::util {

std::string Reason(int err) {
  std::string r = std::strerror(err);
  // Only the first letter is lowered, and only when the second is not also a capital. "Permission
  // denied" becomes "permission denied", while a text opening with two capitals stays as it is.
  if (!r.empty() && r[0] >= 'A' && r[0] <= 'Z' && !(r.size() > 1 && r[1] >= 'A' && r[1] <= 'Z')) {
    r[0] = static_cast<char>(r[0] - 'A' + 'a');
  }
  return r;
}

std::string Shown(std::string_view path) {
  std::string s;
  for (char c : path) {
    if (c == '\0') {
      s += "\\0";
    } else {
      s += c;
    }
  }
  return s;
}

Error RefuseNul(std::string_view op, std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return std::nullopt;
  // The error carries EINVAL, as if the system had refused the path itself.
  return Error::System(std::string(op) + " " + Shown(path) + ": contains a NUL byte", EINVAL);
}

Error SysError(std::string_view op, std::string_view path, int err) {
  std::string s(op);
  s += ' ';
  s += path;
  s += ": ";
  s += Reason(err);
  return Error::System(std::move(s), err);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  // A move into itself would otherwise close the descriptor it is about to keep.
  if (this != &o) reset(o.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  // A negative value means no descriptor, so nothing is closed for it.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool FileExists(const std::string& path) {
  // A path with a NUL byte is reported as not existing, not as an error.
  if (RefuseNul("stat", path)) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::string> ReadFile(const std::string& path) {
  if (Error e = RefuseNul("open", path)) return Result<std::string>::Fail(e);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Result<std::string>::Fail(SysError("open", path, errno));
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      return Result<std::string>::Fail(SysError("read", path, errno));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

Error WriteAll(int fd, std::string_view data, std::string_view path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("write", path, errno);
    }
    // A short write leaves the rest of data for the next pass of the loop.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return std::nullopt;
}

Error MkdirAll(const std::string& path, mode_t mode) {
  if (Error e = RefuseNul("mkdir", path)) return e;
  struct stat st;
  // stat follows links, so a link to a directory counts as an existing directory.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return SysError("mkdir", path, ENOTDIR);
  }
  // Up from the path to the first parent that exists, then down again
  // creating each missing one: a loop, however many elements the path has.
  const std::string clean = Clean(path);
  std::vector<std::string> missing;  // parents to create, deepest first
  // For "a/b/c" where only "a" exists: "a/b" is stat'ed and recorded as missing, then "a" exists
  // and ends the loop. The list becomes ["a/b/c", "a/b"] and is created from the back, "a/b"
  // first. A leading "/" or a path without slashes ends the climb.
  for (std::string at = clean;;) {
    size_t slash = at.find_last_of('/');
    if (slash == std::string::npos || slash == 0) break;
    at.resize(slash);
    if (::stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return SysError("mkdir", at, ENOTDIR);
      break;
    }
    missing.push_back(at);
  }
  missing.insert(missing.begin(), path);  // the path itself as written, last
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), mode) != 0) {
      int err = errno;
      // A directory that appeared since the earlier stat is accepted like one this call created.
      if (err == EEXIST && ::stat(it->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      return SysError("mkdir", *it, err);
    }
  }
  return std::nullopt;
}

std::string Dir(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  // For example, "a/b/c" gives "a/b", "/x" gives "/" and "x" gives ".".
  return Clean(path.substr(0, slash));
}

}  // namespace tessaloom::util
