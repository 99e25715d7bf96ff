// The table of packaging files (see targets.h).
#include "packaging/targets.h"

#include "packaging/encode.h"
#include "util/path.h"

namespace tessaloom::packaging {

namespace {

constexpr PackagingFile kFiles[] = {
    {"native", "fedora", "fedora-rpm.spec.tmpl", "<name>.spec", FileMode::kPlain},
    {"native", "opensuse", "opensuse-rpm.spec.tmpl", "<name>.spec", FileMode::kPlain},
    {"native", "debian", "debian-control.tmpl", "control", FileMode::kPlain},
    {"native", "debian", "debian-changelog.tmpl", "changelog", FileMode::kPlain},
    {"native", "debian", "debian-rules.tmpl", "rules", FileMode::kExecutable},
    {"native", "debian", "debian-install.tmpl", "install", FileMode::kDhExecInstall},
    {"native", "debian", "debian-source.format.tmpl", "source/format", FileMode::kPlain},
    {"native", "arch", "arch-PKGBUILD.tmpl", "PKGBUILD", FileMode::kPlain},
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

util::WriteMode WriteModeOf(FileMode mode, const config::AppConfig& app) {
  switch (mode) {
    case FileMode::kPlain: return {};
    case FileMode::kExecutable: return {.mode = 0755, .old = util::OldMode::kReplace};
    case FileMode::kDhExecInstall: {
      // The condition of the shebang line in debian-install.tmpl: dh_install
      // runs an executable install file instead of reading it.
      bool dhExec = app.Package.GUI && iconRenamed(app.Install.Icon, app.Package.Name);
      return {.mode = static_cast<mode_t>(dhExec ? 0755 : 0644), .old = util::OldMode::kReplace};
    }
  }
  return {};
}

}  // namespace tessaloom::packaging
