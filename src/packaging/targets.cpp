// The table of packaging files (see targets.h).
#include "packaging/targets.h"

#include "util/path.h"

namespace tessaloom::packaging {

namespace {

// The desktop entry comes first in its family: the PKGBUILD holds its digest.
constexpr PackagingFile kFiles[] = {
    {"native", "fedora", "app.desktop.tmpl", "<name>.desktop", FileMode::kPlain, When::kGui},
    {"native", "fedora", "fedora-rpm.spec.tmpl", "<name>.spec", FileMode::kPlain},
    {"native", "opensuse", "app.desktop.tmpl", "<name>.desktop", FileMode::kPlain, When::kGui},
    {"native", "opensuse", "opensuse-rpm.spec.tmpl", "<name>.spec", FileMode::kPlain},
    {"native", "debian", "debian-control.tmpl", "control", FileMode::kPlain},
    {"native", "debian", "debian-changelog.tmpl", "changelog", FileMode::kPlain},
    {"native", "debian", "debian-rules.tmpl", "rules", FileMode::kExecutable},
    {"native", "debian", "debian-install.tmpl", "install", FileMode::kExecutable},
    {"native", "debian", "debian-source.format.tmpl", "source/format", FileMode::kPlain},
    {"native", "debian", "debian-copyright.tmpl", "copyright", FileMode::kPlain},
    {"native", "debian", "app.desktop.tmpl", "<name>.desktop", FileMode::kPlain, When::kGui},
    {"native", "arch", "app.desktop.tmpl", "<name>.desktop", FileMode::kPlain, When::kGui},
    {"native", "arch", "arch-PKGBUILD.tmpl", "PKGBUILD", FileMode::kPlain},
    {"flatpak", "flatpak", "app.desktop.tmpl", "<name>.desktop", FileMode::kPlain, When::kGui},
    {"flatpak", "flatpak", "flatpak.json.tmpl", "<name>.json", FileMode::kPlain},
};

constexpr std::string_view kNameMark = "<name>";

}  // namespace

std::span<const PackagingFile> PackagingFiles() { return kFiles; }

bool IsTarget(std::string_view target) {
  for (const PackagingFile& f : kFiles) {
    if (f.target == target) return true;
  }
  return false;
}

std::string OutputPath(const PackagingFile& f, const config::AppConfig& app) {
  return util::Join({app.OutputDir, PathInOutput(f, app)});
}

std::string PathInOutput(const PackagingFile& f, const config::AppConfig& app) {
  std::string file(f.file);
  for (size_t at = 0; (at = file.find(kNameMark, at)) != std::string::npos; at += app.Package.Name.size()) {
    file.replace(at, kNameMark.size(), app.Package.Name);
  }
  return util::Join({"packaging", f.family, file});
}

util::WriteMode WriteModeOf(FileMode mode) {
  switch (mode) {
    case FileMode::kPlain: return {};
    case FileMode::kExecutable: return {.mode = 0755, .old = util::OldMode::kReplace};
  }
  return {};
}

bool Writes(const PackagingFile& f, const config::AppConfig& app) {
  return f.when == When::kAlways || app.Package.GUI;
}

}  // namespace tessaloom::packaging
