// The table of packaging files (see targets.h).
#include "packaging/targets.h"

#include "packaging/context.h"
#include "util/path.h"

namespace tessaloom::packaging {

namespace {

// The desktop entry and the AppStream metadata come first in their family:
// the PKGBUILD holds their digests.
constexpr PackagingFile kFiles[] = {
    {"native", "fedora", "app.desktop.tmpl", "<name>.desktop", FileMode::kPlain, When::kGui},
    {"native", "fedora", "metainfo.xml.tmpl", "<app-id>.metainfo.xml", FileMode::kPlain, When::kGui},
    {"native", "fedora", "fedora-rpm.spec.tmpl", "<name>.spec", FileMode::kPlain},
    {"native", "opensuse", "app.desktop.tmpl", "<name>.desktop", FileMode::kPlain, When::kGui},
    {"native", "opensuse", "metainfo.xml.tmpl", "<app-id>.metainfo.xml", FileMode::kPlain, When::kGui},
    {"native", "opensuse", "opensuse-rpm.spec.tmpl", "<name>.spec", FileMode::kPlain},
    {"native", "debian", "debian-control.tmpl", "control", FileMode::kPlain},
    {"native", "debian", "debian-changelog.tmpl", "changelog", FileMode::kPlain},
    {"native", "debian", "debian-rules.tmpl", "rules", FileMode::kExecutable},
    {"native", "debian", "debian-install.tmpl", "install", FileMode::kExecutable},
    {"native", "debian", "debian-source.format.tmpl", "source/format", FileMode::kPlain},
    {"native", "debian", "debian-copyright.tmpl", "copyright", FileMode::kPlain},
    {"native", "debian", "app.desktop.tmpl", "<name>.desktop", FileMode::kPlain, When::kGui},
    {"native", "debian", "metainfo.xml.tmpl", "<app-id>.metainfo.xml", FileMode::kPlain, When::kGui},
    {"native", "arch", "app.desktop.tmpl", "<name>.desktop", FileMode::kPlain, When::kGui},
    {"native", "arch", "metainfo.xml.tmpl", "<app-id>.metainfo.xml", FileMode::kPlain, When::kGui},
    {"native", "arch", "arch-PKGBUILD.tmpl", "PKGBUILD", FileMode::kPlain},
    {"flatpak", "flatpak", "app.desktop.tmpl", "<name>.desktop", FileMode::kPlain, When::kGui},
    {"flatpak", "flatpak", "metainfo.xml.tmpl", "<app-id>.metainfo.xml", FileMode::kPlain, When::kGui},
    {"flatpak", "flatpak", "flatpak.json.tmpl", "<name>.json", FileMode::kPlain},
};

// Marks in a row's file name: the package name, the application ID.
constexpr std::string_view kNameMark = "<name>";
constexpr std::string_view kAppIDMark = "<app-id>";

// Searching resumes just past the inserted text, so a replacement that itself contains the mark is
// not expanded again. For example, "<name>-<name>" with "app" becomes "app-app" after two
// replacements.
void replaceAll(std::string& s, std::string_view mark, const std::string& with) {
  for (size_t at = 0; (at = s.find(mark, at)) != std::string::npos; at += with.size()) s.replace(at, mark.size(), with);
}

}  // namespace

// The span views the static table, so it stays valid for the whole run and keeps the table's
// generation order.
std::span<const PackagingFile> PackagingFiles() { return kFiles; }

// A linear scan over every row. A target matches only if some row carries exactly that string, so
// case or extra spaces make it fail.
bool IsTarget(std::string_view target) {
  for (const PackagingFile& f : kFiles) {
    if (f.target == target) return true;
  }
  return false;
}

// The full path is OutputDir joined with the relative path that PathInOutput builds, so both
// functions always agree on the file name.
std::string OutputPath(const PackagingFile& f, const config::AppConfig& app) {
  return util::Join({app.OutputDir, PathInOutput(f, app)});
}

// The marks are replaced before the join. For example, with package name "viewer", the fedora row
// "<name>.spec" gives "packaging/fedora/viewer.spec". "<app-id>" takes the value from
// AppIDOf(app).
std::string PathInOutput(const PackagingFile& f, const config::AppConfig& app) {
  std::string file(f.file);
  replaceAll(file, kNameMark, app.Package.Name);
  replaceAll(file, kAppIDMark, AppIDOf(app));
  return util::Join({"packaging", f.family, file});
}

// kExecutable also asks for OldMode::kReplace, so rewriting an existing file resets it to 0755
// instead of keeping its old bits. The trailing return is reached only for a value outside the two
// enumerators.
util::WriteMode WriteModeOf(FileMode mode) {
  switch (mode) {
    case FileMode::kPlain: return {};
    case FileMode::kExecutable: return {.mode = 0755, .old = util::OldMode::kReplace};
  }
  return {};
}

// An kAlways row is always written. A kGui row is written only when app.Package.GUI is set.
bool Writes(const PackagingFile& f, const config::AppConfig& app) {
  return f.when == When::kAlways || app.Package.GUI;
}

}  // namespace tessaloom::packaging
