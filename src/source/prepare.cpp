// Source preparation by source type (see prepare.h). git is a child process
// like any other: no shell, and nothing from the configuration ever reaches
// it where it could be read as an option.
#include "source/prepare.h"

#include <cstdlib>

#include "source/binary.h"
#include "source/extract.h"
#include "source/git_env.h"
#include "source/normalize.h"
#include "util/process.h"
#include "source/workdir.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::source {
namespace {

// Clones address into dir and checks out app.Source.Ref when it is set.
void runGit(const std::string& address, const std::string& dir, const config::AppConfig& app,
            util::Progress& progress) {
  const std::string& ref = app.Source.Ref;
  // git checkout of this version has no way to end its options before a
  // revision, so a ref that looks like one is refused before anything runs.
  if (!ref.empty() && ref[0] == '-') throw util::Fatal("source.ref must not begin with \"-\": " + ref);
  progress.Step("cloning " + address);
  util::Error cloned = util::runProcess({.program = "git", .args = {"clone", "--", address, dir}, .extraEnv = gitTransferEnv()});
  if (cloned) throw util::Fatal(*cloned);
  // The "--" after the ref makes git take it as a revision only: a ref that
  // names no revision fails instead of restoring a file of the same name.
  if (ref.empty()) return;
  progress.Step("checking out " + ref);
  util::runDir(dir, "git", {"checkout", ref, "--"});
}

}  // namespace

void Prepare(config::AppConfig app, util::Progress& progress) {
  // Every child from here on builds as if at the epoch: reproducible output.
  ::setenv("SOURCE_DATE_EPOCH", "0", 1);
  const std::string work = BuildWorkDir();
  ResetBuildWorkDir();

  const std::string& type = app.Source.Type;
  if (type == "git") {
    runGit(app.Source.URL, work, app, progress);
  } else if (type == "github") {
    runGit(normalizeGitHub(app.Source.URL), work, app, progress);
  } else if (type == "gitlab") {
    runGit(normalizeGitLab(app.Source.URL), work, app, progress);
  } else if (type == "tarball") {
    fetchAndExtract(app.Source.URL, app.Source.SHA256, work, progress);
  } else if (type == "binary") {
    // Every name is checked before the first download.
    for (const auto& entry : app.Source.Binaries) (void)distDir(app.OutputDir, entry.first);
    for (const auto& [arch, bin] : app.Source.Binaries) {
      std::string dir = distDir(app.OutputDir, arch);
      // The directories the download goes to, none made through a planted link.
      util::UniqueFd distFd = openDistDir(app.OutputDir, arch, false, "");
      (void)openBinaryPlace(distFd.get(), dir, app.Install.Binary, "");
      fetchBinary(bin.URL, bin.SHA256, dir, app.Install.Binary, progress);
    }
  } else if (type != "local") {
    throw util::Fatal("unsupported source type");
  }
}

}  // namespace tessaloom::source
