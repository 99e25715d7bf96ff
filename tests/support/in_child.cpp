// Forked children for tests (see in_child.h): the result travels back over a
// pipe.
#include "support/in_child.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace tessaloom::testing {

// The pipe is made before the fork so both processes share it; the parent reads to end of file
// before reaping, so a result larger than the pipe's buffer cannot leave the child blocked.
std::string InChild(const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "child: no pipe";
  pid_t pid = ::fork();
  if (pid < 0) return "child: no fork";
  // The child closes the read end and turns an exception from fn into the returned text; the write
  // loop is needed because one write may take fewer bytes than asked, and a failed write exits
  // with 4, which the parent reports as "child: exit status 4".
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    try {
      out = fn();
    } catch (const std::exception& e) {
      out = std::string("child: exception: ") + e.what();
    }
    for (size_t done = 0; done < out.size();) {
      ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) ::_exit(4);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[4096];
  // read returns 0 only after every write end is closed, which is why the parent closed its own
  // copy first.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return "child: not waited for";
  if (WIFSIGNALED(status)) return "child: signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "child: exit status " + std::to_string(WEXITSTATUS(status));
  return got;
}

std::string InChildUnprivileged(const std::function<std::string()>& fn) {
  return InChild([&]() -> std::string {
    // The switch is made only under root; setgid comes first because once the user id is dropped
    // the group could no longer be changed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return "child: cannot become nobody";
    return fn();
  });
}

std::string InChildWithDescriptorLimit(unsigned n, const std::function<std::string()>& fn) {
  return InChild([&]() -> std::string {
    // Soft and hard limits are both n, so fn cannot raise its own limit again.
    rlimit lim{n, n};
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return "child: cannot lower the descriptor limit";
    return fn();
  });
}

}  // namespace tessaloom::testing
