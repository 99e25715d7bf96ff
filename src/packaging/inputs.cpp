// Finding the files the packaging files name (see inputs.h).
#include "packaging/inputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/beneath.h"
#include "util/errors.h"
#include "util/path.h"
#include "util/utf8.h"

namespace tessaloom::packaging {

namespace {

// A licence text longer than this is no licence text.
constexpr size_t kMaxLicenseBytes = 1 << 20;

std::string outputShown(const std::string& outputDir) { return outputDir.empty() ? "." : outputDir; }

// The output directory (the user's choice, a link there is theirs); not
// valid when it does not exist yet.
util::UniqueFd openOutputDir(const std::string& outputDir) {
  const std::string dir = outputShown(outputDir);
  util::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() && errno != ENOENT) throw util::Fatal(util::SysError("open", dir, errno));
  return fd;
}

// Opens rel below dirFd: a regular file, or (either) a file or directory.
util::Result<util::OpenedInside> openBelow(int dirFd, const std::string& dir, const std::string& rel, bool either) {
  if (either) return util::OpenFileOrDirInside(dirFd, dir, rel);
  util::Result<util::UniqueFd> file = util::OpenInside(dirFd, dir, rel);
  if (!file) return util::Result<util::OpenedInside>::Fail(file.failure());
  return util::OpenedInside{std::move(*file), false};
}

// What is found, or nothing (an invalid descriptor) when nothing is there.
util::OpenedInside orNothing(util::Result<util::OpenedInside> r) {
  if (r) return std::move(*r);
  if (r.failure().errnum() == ENOENT) return {};
  throw util::Fatal(r.error());
}

// Opens <output>/dist/<arch>/<rel>.
util::OpenedInside openInDist(int outputFd, const std::string& outputDir, const std::string& arch,
                              const std::string& rel, bool either = false) {
  if (outputFd < 0) return {};
  const std::string distRel = "dist/" + arch;
  util::Result<util::UniqueFd> dir = util::OpenInside(outputFd, outputDir, distRel, true);
  if (!dir) {
    if (dir.failure().errnum() == ENOENT) return {};
    throw util::Fatal(dir.error());
  }
  return orNothing(openBelow(dir->get(), util::Join({outputDir, distRel}), rel, either));
}

util::OpenedInside openInProject(const std::string& rel, bool either = false) {
  return orNothing(openBelow(AT_FDCWD, "", rel, either));
}

// Looks for rel in each architecture's build result, then in the project.
FoundFile findShared(int outputFd, const config::AppConfig& app, const std::string& field, const std::string& rel,
                     util::UniqueFd& fd) {
  for (const std::string& arch : app.Architectures) {
    fd = openInDist(outputFd, app.OutputDir, arch, rel).fd;
    if (fd.valid()) return {arch, rel, util::Join({app.OutputDir, "dist", arch, rel})};
  }
  fd = openInProject(rel).fd;
  if (fd.valid()) return {"", rel, rel};
  throw util::Fatal(field + " not found: " + rel + " (looked in " + util::Join({outputShown(app.OutputDir), "dist"}) +
                    "/<arch>/ and the current directory)");
}

// Looks for the source of install.files entry i in each architecture's
// build result, else in the project: every architecture needs one.
std::map<std::string, FoundFile> findPerArch(int outputFd, const config::AppConfig& app, size_t i) {
  const std::string& rel = app.Install.Files[i].Source;
  const std::string field = "install.files[" + std::to_string(i) + "].source";
  std::map<std::string, FoundFile> found;
  for (const std::string& arch : app.Architectures) {
    if (found.count(arch)) continue;
    if (util::OpenedInside f = openInDist(outputFd, app.OutputDir, arch, rel, true); f.fd.valid()) {
      found[arch] = {arch, rel, util::Join({app.OutputDir, "dist", arch, rel}), f.directory};
    } else if (util::OpenedInside p = openInProject(rel, true); p.fd.valid()) {
      found[arch] = {"", rel, rel, p.directory};
    } else {
      throw util::Fatal(field + " not found for architecture " + arch + ": " + rel + " (looked in " +
                        util::Join({outputShown(app.OutputDir), "dist", arch}) + "/ and the current directory)");
    }
  }
  return found;
}

// Up to max bytes from the start of fd; errors name path.
std::string readHead(int fd, const std::string& path, size_t max) {
  std::string out(max, '\0');
  size_t got = 0;
  while (got < max) {
    ssize_t n = ::read(fd, out.data() + got, max - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw util::Fatal(util::SysError("read", path, errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

// The licence text as a Debian copyright file can carry it: UTF-8 lines,
// carriage returns and form feeds (page breaks of old licence files)
// dropped, trailing line breaks and blanks dropped.
std::string licenseText(int fd, const std::string& path) {
  std::string raw = readHead(fd, path, kMaxLicenseBytes + 1);
  if (raw.size() > kMaxLicenseBytes) throw util::Fatal("install.license_file " + path + ": larger than 1 MiB");
  std::string text;
  for (size_t i = 0; i < raw.size();) {
    unsigned cp = 0;
    size_t len = util::DecodeUTF8(raw, i, cp);
    if (len == 0 || ((cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) && cp != '\n' && cp != '\t' && cp != '\r' && cp != '\f')) {
      throw util::Fatal("install.license_file " + path + ": not UTF-8 text");
    }
    if (cp != '\r' && cp != '\f') text.append(raw, i, len);
    i += len;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

}  // namespace

Inputs FindInputs(const config::AppConfig& app) {
  util::UniqueFd outputFd = openOutputDir(app.OutputDir);
  Inputs in;
  for (const std::string& arch : app.Architectures) {
    if (in.binaries.count(arch)) continue;
    util::UniqueFd fd = openInDist(outputFd.get(), app.OutputDir, arch, app.Install.Binary).fd;
    const std::string path = util::Join({app.OutputDir, "dist", arch, app.Install.Binary});
    if (!fd.valid()) throw util::Fatal("install.binary not found for architecture " + arch + ": " + path);
    in.binaries[arch] = {arch, app.Install.Binary, path};
  }
  if (app.Package.GUI) {
    util::UniqueFd fd;
    in.icon = findShared(outputFd.get(), app, "install.icon", app.Install.Icon, fd);
    in.iconImage = SniffIcon(readHead(fd.get(), in.icon.path, kIconSniffBytes));
    if (in.iconImage.kind == IconImage::Kind::kNone) {
      throw util::Fatal("install.icon " + in.icon.path + ": neither a PNG nor an SVG image");
    }
  }
  if (!app.Install.LicenseFile.empty()) {
    util::UniqueFd fd;
    in.license = findShared(outputFd.get(), app, "install.license_file", app.Install.LicenseFile, fd);
    in.licenseText = licenseText(fd.get(), in.license.path);
  }
  for (size_t i = 0; i < app.Install.Files.size(); ++i) in.files.push_back(findPerArch(outputFd.get(), app, i));
  return in;
}

util::UniqueFd OpenFound(const FoundFile& f, const std::string& outputDir) {
  util::OpenedInside found;
  if (f.arch.empty()) {
    found = openInProject(f.rel, f.directory);
  } else {
    util::UniqueFd outputFd = openOutputDir(outputDir);
    found = openInDist(outputFd.get(), outputDir, f.arch, f.rel, f.directory);
  }
  if (!found.fd.valid()) throw util::Fatal(util::SysError("open", f.path, ENOENT));
  // Replaced since it was found: not the file or directory the packaging files name.
  if (found.directory != f.directory) throw util::Fatal(f.path + ": changed while the packaging files were written");
  return std::move(found.fd);
}

}  // namespace tessaloom::packaging
