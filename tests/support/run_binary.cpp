// Child-process runner for end-to-end tests: real binary, real pipes.
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace tessaloom::testing {

namespace {

// A pseudo-terminal in raw mode (no line ending translated, nothing
// echoed): fds[0] the test's side, fds[1] the program's.
void openTerminal(int fds[2]) {
  // O_CLOEXEC on both ends keeps the test's copies out of later children; the program gets the
  // terminal only through the dup2 onto descriptor 2. cfmakeraw turns off echo and output
  // processing, so a written "\n" is not turned into "\r\n".
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  const char* name = ptsname(master);
  int slave = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  termios t;
  if (slave < 0 || tcgetattr(slave, &t) != 0) throw std::runtime_error("cannot open the terminal's side");
  cfmakeraw(&t);
  if (tcsetattr(slave, TCSANOW, &t) != 0) throw std::runtime_error("cannot make the terminal raw");
  fds[0] = master;
  fds[1] = slave;
}

}  // namespace

std::string ToolPath() { return TESSALOOM_BIN; }
std::string SourceDir() { return TESSALOOM_SOURCE_DIR; }
std::string BuildDir() { return TESSALOOM_BUILD_DIR; }

Child StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& opts) {
  // The environment is built from scratch, not inherited; opts.env is applied last so it can
  // override or remove any default, e.g. {"HOME", nullopt} erases HOME.
  std::map<std::string, std::string> env;
  const char* path = std::getenv("PATH");
  env["PATH"] = path ? path : "/usr/bin:/bin";
  env["LANG"] = "C.UTF-8";
  if (!opts.cwd.empty()) {
    env["HOME"] = opts.cwd + "/home";
    env["XDG_CONFIG_HOME"] = opts.cwd + "/xdg";
  }
  for (const auto& [k, v] : opts.env) {
    if (v) env[k] = *v; else env.erase(k);
  }
  std::vector<std::string> envStrings;
  // The map yields entries sorted by name; envStrings must outlive the spawn because envp points
  // into its buffers.
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int inPipe[2], outPipe[2], errPipe[2];
  // Every end is close-on-exec, so the parent's ends vanish from the program at exec; dup2 onto 0,
  // 1 and 2 makes copies without that flag, which are all the program keeps.
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  if (opts.terminal) {
    openTerminal(errPipe);
  } else if (pipe2(errPipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, opts.cwd.c_str());
  pid_t pid;
  int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The child-side ends are closed in the parent whether or not the spawn worked; otherwise the
  // parent's reads would never see end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    throw std::runtime_error("cannot start " + program);
  }
  if (!opts.stdinText.empty()) {
    (void)!write(inPipe[1], opts.stdinText.data(), opts.stdinText.size());
  }
  // Closing the write end gives the program end of file on standard input.
  close(inPipe[1]);
  return Child(pid, outPipe[0], errPipe[0]);
}

// A moved-from or already waited Child has pid_ -1 and does nothing; otherwise it is killed and
// still reaped through Wait, its output discarded, so no zombie is left.
Child::~Child() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  Wait();
}

RunResult Child::Wait() {
  RunResult res;
  if (pid_ < 0) return res;
  // Both streams are drained together so a program filling one pipe while the test waits on the
  // other cannot stall; a read returning 0 or an error closes that stream and sets its descriptor
  // to -1, which poll then ignores.
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  std::string* sinks[2] = {&res.out, &res.err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[k]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child killed by SIGKILL gives status 137 and signal 9; one that exits with 3 gives status 3
  // and signal 0.
  res.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  res.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return res;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& opts) {
  return StartProgram(program, args, opts).Wait();
}

Child StartTool(const std::vector<std::string>& args, const RunOptions& opts) {
  return StartProgram(ToolPath(), args, opts);
}

RunResult RunTool(const std::vector<std::string>& args, const RunOptions& opts) {
  return RunProgram(ToolPath(), args, opts);
}

}  // namespace tessaloom::testing
