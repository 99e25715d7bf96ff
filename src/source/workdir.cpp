// The tool's directories (see workdir.h).
#include "source/workdir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "util/beneath.h"
#include "util/errors.h"
#include "util/path.h"

namespace tessaloom::source {

namespace {

constexpr const char* kWorkDir = ".tessaloom";

}  // namespace

std::string BuildWorkDir() { return util::Join({kWorkDir, "build"}); }

void ResetBuildWorkDir() {
  struct stat st;
  // A symbolic link at .tessaloom is refused with its own message before any directory is made or
  // opened.
  if (::lstat(kWorkDir, &st) == 0 && S_ISLNK(st.st_mode)) {
    throw util::Fatal(std::string("work directory ") + kWorkDir + " is a symbolic link");
  }
  util::Result<util::UniqueFd> work = util::MakeDirBeneath(".", kWorkDir, 0755);
  if (!work) throw util::Fatal(work.error());
  // Only "build" inside the opened .tessaloom is removed, relative to that descriptor.
  // BuildWorkDir() supplies its path for messages.
  if (util::Error e = util::RemoveAllAt(work->get(), "build", BuildWorkDir())) throw util::Fatal(*e);
}

std::string distDir(const std::string& outputDir, const std::string& arch) {
  // Any of these names would lead out of dist once it is joined. "..", for example, would make
  // <output>/dist/.. point to the output directory itself.
  if (arch.empty() || arch == "." || arch == ".." || arch.find('/') != std::string::npos ||
      arch.find('\0') != std::string::npos) {
    throw util::Fatal("invalid architecture name: " + util::Shown(arch));
  }
  return util::Join({outputDir, "dist", arch});
}

util::UniqueFd openDistDir(const std::string& outputDir, const std::string& arch, bool emptied,
                           const std::string& what) {
  const std::string dist = distDir(outputDir, arch);
  util::Result<util::UniqueFd> dists = util::MakeDirBeneath(outputDir, "dist", 0755);
  if (!dists) throw util::Fatal(what + dists.error());
  struct stat st;
  // If fstatat fails because nothing is there yet, that is not an error, since OpenDirBeneath
  // below creates the entry. A link is refused before anything is emptied or opened.
  if (::fstatat(dists->get(), arch.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    throw util::Fatal(what + dist + " is a symbolic link");
  }
  if (emptied) {
    if (util::Error e = util::RemoveAllAt(dists->get(), arch, dist)) throw util::Fatal(what + *e);
  }
  // arch is opened relative to dist's descriptor, with Dir(dist) as the base path for messages. It
  // is created when missing and never entered through a link.
  util::Result<util::UniqueFd> opened = util::OpenDirBeneath(dists->get(), util::Dir(dist), arch, 0755);
  if (!opened) throw util::Fatal(what + opened.error());
  return std::move(*opened);
}

BinaryPlace openBinaryPlace(int distFd, const std::string& dist, const std::string& binary, const std::string& what) {
  const std::string path = util::Join({dist, binary});
  if (util::Error e = util::RefuseNul("open", path)) throw util::Fatal(what + *e);
  if (!within(path, dist)) throw util::Fatal(what + "install.binary leads outside " + dist + ": " + binary);
  // With dist "out/dist/x86" and binary "bin/app", path is "out/dist/x86/bin/app" and rel is
  // "bin/app". The directory "bin" is opened or created, and name becomes "app". When path equals
  // dist, rel is ".". With dist "/", no separator follows the prefix, so none is skipped.
  const std::string rel = path == dist ? "." : path.substr(dist.size() + (dist == "/" ? 0 : 1));
  util::Result<util::UniqueFd> dir = util::OpenDirBeneath(distFd, dist, util::Dir(rel), 0755);
  if (!dir) throw util::Fatal(what + dir.error());
  size_t slash = rel.find_last_of('/');
  return {std::move(*dir), slash == std::string::npos ? rel : rel.substr(slash + 1), path};
}

bool within(const std::string& inner, const std::string& outer) {
  // The separator test keeps siblings out: "out/dist2" is not within "out/dist" because the next
  // character is '2', while "out/dist/a" is within it. An outer of "/" already ends in the
  // separator.
  return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                            (outer == "/" || inner[outer.size()] == '/'));
}

}  // namespace tessaloom::source
