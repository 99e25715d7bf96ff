// Per-architecture builds (see build.h): run the user's command, then replace
// <output>/dist/<arch> with what it produced.
#include "source/build.h"
#include "source/copy.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "util/process.h"
#include "source/workdir.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::source {

namespace {

// The absolute path with every link of its existing part resolved; the part
// that does not exist yet is appended as written.
std::string canonical(const std::string& path) {
  std::string existing = util::Clean(path), rest;
  for (;;) {
    char buf[PATH_MAX];
    if (::realpath(existing.c_str(), buf)) return util::Join({buf, rest});
    if (existing == "." || existing == "/") return util::Join({existing, rest});
    size_t slash = existing.find_last_of('/');
    std::string last = slash == std::string::npos ? existing : existing.substr(slash + 1);
    rest = util::Join({last, rest});
    existing = util::Dir(existing);
  }
}

bool within(const std::string& inner, const std::string& outer) {
  return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                            (outer == "/" || inner[outer.size()] == '/'));
}

// Emptying the distribution directory must not destroy the result, and a
// result that holds the distribution directory would be copied into itself
// without end: both are refused before anything is removed.
void checkOverlap(const std::string& result, const std::string& dist, const std::string& what) {
  std::string r = canonical(result), d = canonical(dist);
  if (within(r, d)) throw util::Fatal(what + "the build result " + result + " lies inside " + dist);
  struct stat st;
  if (::stat(result.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && within(d, r)) {
    throw util::Fatal(what + dist + " lies inside the build result " + result);
  }
}

}  // namespace

void BuildForArch(const std::string& arch, config::AppConfig app) {
  auto it = app.Build.PerArch.find(arch);
  if (it == app.Build.PerArch.end()) throw util::Fatal("no build config for arch: " + arch);
  const config::BuildArch& build = it->second;
  if (build.Cmd.empty()) throw util::Fatal("empty build command for arch: " + arch);
  const std::string dist = distDir(app.OutputDir, arch);

  // Only cloned sources build inside the work directory; every other kind
  // builds in the current directory.
  std::string dir, result = build.Dist;
  if (app.Source.Type == "git" || app.Source.Type == "github") {
    dir = BuildWorkDir();
    result = util::Join({dir, build.Dist});
  }
  util::ProcessSpec cmd{.program = build.Cmd[0],
                        .args = std::vector<std::string>(build.Cmd.begin() + 1, build.Cmd.end()),
                        .dir = dir,
                        .extraEnv = {"TESSA_ARCH=" + arch, "TESSA_OS=linux"}};
  if (util::Error e = util::runProcess(cmd)) throw util::Fatal(*e);

  struct stat st;
  bool isDir = ::stat(result.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  const std::string what = (isDir ? "failed to copy dist for " : "failed to copy binary for ") + arch + ": ";
  std::string target = isDir ? dist : util::Join({dist, app.Install.Binary});
  if (!isDir && !within(target, dist)) {
    throw util::Fatal(what + "install.binary leads outside " + dist + ": " + app.Install.Binary);
  }
  checkOverlap(result, dist, what);

  (void)util::RemoveAll(dist);
  if (util::Error e = util::MkdirAll(dist, 0755)) throw util::Fatal(*e);
  if (::stat(result.c_str(), &st) != 0) throw util::Fatal(util::SysError("stat", result, errno));
  if (S_ISDIR(st.st_mode)) {
    if (util::Error e = copyDir(result, dist)) throw util::Fatal("failed to copy dist for " + arch + ": " + *e);
  } else if (util::Error e = copyFile(result, target)) {
    throw util::Fatal("failed to copy binary for " + arch + ": " + *e);
  }
}

}  // namespace tessaloom::source
