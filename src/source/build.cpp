// Per-architecture builds (see build.h): run the user's command, then replace
// <output>/dist/<arch> with what it produced.
#include "source/build.h"
#include "util/copy_tree.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "util/process.h"
#include "source/workdir.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"
#include "util/resolve.h"
#include "util/shell_words.h"

namespace tessaloom::source {

namespace {

// Emptying the distribution directory must not destroy the result, a result
// that holds it would be copied into itself without end, and one that is or
// holds the output directory would be copied into itself through it: all are
// refused before anything is removed or created. Both sides are compared
// where they lead (util::Resolve), so whether either exists yet, or is
// reached through a link, makes no difference.
void checkOverlap(const std::string& result, const std::string& output, const std::string& dist,
                  const std::string& what) {
  const std::string r = util::Resolve(result), o = util::Resolve(output.empty() ? "." : output),
                    d = util::Resolve(dist);
  if (within(r, d)) throw util::Fatal(what + "the build result " + result + " lies inside " + dist);
  if (within(d, r)) throw util::Fatal(what + dist + " lies inside the build result " + result);
  if (within(r, o)) {
    throw util::Fatal(what + "the build result " + result + " lies inside the output directory " + output);
  }
  if (within(o, r)) {
    throw util::Fatal(what + "the output directory " + output + " lies inside the build result " + result);
  }
}

}  // namespace

void BuildForArch(const std::string& arch, config::AppConfig app, util::Progress& progress) {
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
  progress.Step("building " + arch + (dir.empty() ? "" : " in " + dir) + ": " + util::ShellWords(build.Cmd));
  if (util::Error e = util::runProcess(cmd)) throw util::Fatal(*e);

  if (util::Error e = util::RefuseNul("stat", result)) throw util::Fatal(*e);
  struct stat st;
  bool isDir = ::stat(result.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  const std::string what = (isDir ? "failed to copy dist for " : "failed to copy binary for ") + arch + ": ";
  if (!isDir && !within(util::Join({dist, app.Install.Binary}), dist)) {
    throw util::Fatal(what + "install.binary leads outside " + dist + ": " + app.Install.Binary);
  }
  checkOverlap(result, app.OutputDir, dist, what);

  util::UniqueFd distFd = openDistDir(app.OutputDir, arch, true, what);
  if (::stat(result.c_str(), &st) != 0) throw util::Fatal(util::SysError("stat", result, errno));
  if (S_ISDIR(st.st_mode)) {
    if (util::Error e = util::copyDirInto(result, distFd.get(), dist)) {
      throw util::Fatal("failed to copy dist for " + arch + ": " + *e);
    }
    return;
  }
  BinaryPlace place =
      openBinaryPlace(distFd.get(), dist, app.Install.Binary, "failed to copy binary for " + arch + ": ");
  if (util::Error e = util::copyFileAt(result, place.dir.get(), place.name, place.path)) {
    throw util::Fatal("failed to copy binary for " + arch + ": " + *e);
  }
}

}  // namespace tessaloom::source
