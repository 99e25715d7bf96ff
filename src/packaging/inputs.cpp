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

// Opens <output>/dist/<arch>/<rel>; an empty result when nothing is there.
util::UniqueFd openInDist(int outputFd, const std::string& outputDir, const std::string& arch, const std::string& rel) {
  if (outputFd < 0) return {};
  const std::string distRel = "dist/" + arch;
  util::Result<util::UniqueFd> dir = util::OpenInside(outputFd, outputDir, distRel, true);
  if (!dir) {
    if (dir.failure().errnum() == ENOENT) return {};
    throw util::Fatal(dir.error());
  }
  util::Result<util::UniqueFd> file = util::OpenInside(dir->get(), util::Join({outputDir, distRel}), rel);
  if (!file) {
    if (file.failure().errnum() == ENOENT) return {};
    throw util::Fatal(file.error());
  }
  return std::move(*file);
}

util::UniqueFd openInProject(const std::string& rel) {
  util::Result<util::UniqueFd> file = util::OpenInside(AT_FDCWD, "", rel);
  if (!file) {
    if (file.failure().errnum() == ENOENT) return {};
    throw util::Fatal(file.error());
  }
  return std::move(*file);
}

// Looks for rel in each architecture's build result, then in the project.
FoundFile findShared(int outputFd, const config::AppConfig& app, const std::string& field, const std::string& rel,
                     util::UniqueFd& fd) {
  for (const std::string& arch : app.Architectures) {
    fd = openInDist(outputFd, app.OutputDir, arch, rel);
    if (fd.valid()) return {arch, rel, util::Join({app.OutputDir, "dist", arch, rel})};
  }
  fd = openInProject(rel);
  if (fd.valid()) return {"", rel, rel};
  throw util::Fatal(field + " not found: " + rel + " (looked in " + util::Join({outputShown(app.OutputDir), "dist"}) +
                    "/<arch>/ and the current directory)");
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
    util::UniqueFd fd = openInDist(outputFd.get(), app.OutputDir, arch, app.Install.Binary);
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
  return in;
}

util::UniqueFd OpenFound(const FoundFile& f, const std::string& outputDir) {
  util::UniqueFd fd;
  if (f.arch.empty()) {
    fd = openInProject(f.rel);
  } else {
    util::UniqueFd outputFd = openOutputDir(outputDir);
    fd = openInDist(outputFd.get(), outputDir, f.arch, f.rel);
  }
  if (!fd.valid()) throw util::Fatal(util::SysError("open", f.path, ENOENT));
  return fd;
}

}  // namespace tessaloom::packaging
