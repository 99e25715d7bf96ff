// Child processes without a shell (see process.h). The program is looked up
// on PATH here, in the tool, so that "not found" is told apart from a program
// that fails; the working directory is checked first for the same reason.
#include "util/process.h"

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"

extern char** environ;

namespace tessaloom::util {

namespace {

std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

std::string currentDir() {
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.c_str();
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0 &&
         ::access(path.c_str(), X_OK) == 0;
}

// The path to execute, or the reason there is none. A name with "/" is used
// as written (relative to the child's working directory).
util::Result<std::string> lookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* pathEnv = std::getenv("PATH");
  std::string path = pathEnv ? pathEnv : "";
  size_t start = 0;
  while (pathEnv && start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (isExecutableFile(candidate)) {
      // A program found through a relative PATH entry would be whatever the
      // current directory happens to hold: refuse it.
      if (dir[0] != '/') {
        return util::Result<std::string>::Fail("exec: " + quoted(name) +
                                               ": cannot run executable found relative to current directory");
      }
      return candidate;
    }
    start = end + 1;
  }
  return util::Result<std::string>::Fail("exec: " + quoted(name) + ": executable file not found in $PATH");
}

// "killed", "terminated", "segmentation fault": the system's description in
// lower case.
std::string signalText(int sig) {
  const char* d = ::sigdescr_np(sig);
  std::string s = d ? d : "signal " + std::to_string(sig);
  if (s.size() > 1 && s[0] >= 'A' && s[0] <= 'Z' && !(s[1] >= 'A' && s[1] <= 'Z')) s[0] = char(s[0] - 'A' + 'a');
  return s;
}

std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& x : extra) replaced = replaced || nameOf(x) == nameOf(entry);
    if (!replaced) env.push_back(std::move(entry));
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> cStrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

util::Error runProcess(const ProcessSpec& spec) {
  // The system reads each text up to its first NUL byte: the child would run
  // something other than what is asked.
  auto holdsNul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
  if (holdsNul(spec.program) || holdsNul(spec.dir) || std::any_of(spec.args.begin(), spec.args.end(), holdsNul) ||
      std::any_of(spec.extraEnv.begin(), spec.extraEnv.end(), holdsNul)) {
    return util::Error::System("exec: " + quoted(util::Shown(spec.program)) + ": contains a NUL byte", EINVAL);
  }
  auto exe = lookPath(spec.program);
  if (!exe) return exe.error();

  std::vector<std::string> extra = spec.extraEnv;
  if (!spec.dir.empty()) {
    struct stat st;
    if (::stat(spec.dir.c_str(), &st) != 0) return util::SysError("chdir", spec.dir, errno);
    if (!S_ISDIR(st.st_mode)) return util::SysError("chdir", spec.dir, ENOTDIR);
    if (spec.setPWD) {
      std::string abs = spec.dir[0] == '/' ? util::Clean(spec.dir) : util::Join({currentDir(), spec.dir});
      extra.insert(extra.begin(), "PWD=" + abs);
    }
  }
  std::vector<std::string> env = childEnvironment(extra);
  std::vector<std::string> argv{spec.program};
  argv.insert(argv.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> cArgv = cStrings(argv), cEnv = cStrings(env);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (!spec.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, spec.dir.c_str());
  // The child starts with no blocked signals and SIGPIPE at its default,
  // whatever a library of the tool may have changed.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, def;
  sigemptyset(&none);
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &def);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The child writes to the same standard output and error: what the tool
  // wrote before must come first.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, exe.value().c_str(), &fa, &attr, cArgv.data(), cEnv.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return util::SysError("fork/exec", exe.value(), rc);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return util::SysError("wait", exe.value(), errno);
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return std::nullopt;
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    std::string text = "signal: " + signalText(WTERMSIG(status));
    if (WCOREDUMP(status)) text += " (core dumped)";
    return text;
  }
  return "exit status " + std::to_string(status);
}

void run(const std::string& program, const std::vector<std::string>& args) {
  if (util::Error e = runProcess({.program = program, .args = args})) throw util::Fatal(*e);
}

void runDir(const std::string& dir, const std::string& program, const std::vector<std::string>& args) {
  if (util::Error e = runProcess({.program = program, .args = args, .dir = dir, .setPWD = true})) throw util::Fatal(*e);
}

}  // namespace tessaloom::util
