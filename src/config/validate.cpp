// Whether an app configuration is complete and consistent (see validate.h).
// The rules run in a fixed order and the first violated one ends the run, so
// the same configuration always gets the same message.
#include "config/validate.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>

#include "config/names.h"
#include "license/spdx_expression.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"
#include "util/utf8.h"

namespace tessaloom::config {

namespace {

// Architecture names and the package name become directory names (and
// "<output>/dist/<arch>" is emptied before each build), so each must be one
// path element: "..", "." or a name with "/" could reach outside the tree.
bool isPathElement(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Why the value cannot stand in its place in the packaging files, or "" when
// it can. Each value fills one line of a spec, control file, PKGBUILD or
// install list, where a line break or another control character (C0, DEL, C1)
// would start a line of the file's own; only the description may span lines
// (and hold tabs), which every encoder writes as text. Bytes that are not
// UTF-8 have no place in a JSON manifest at all, U+FFFE and U+FFFF none in
// an XML file.
std::string textFault(std::string_view s, bool multiLine) {
  for (size_t i = 0; i < s.size();) {
    unsigned cp = 0;
    size_t len = util::DecodeUTF8(s, i, cp);
    if (len == 0) return "invalid UTF-8";
    const bool control = cp < 0x20 || (cp >= 0x7f && cp <= 0x9f);
    if (control && !(multiLine && (cp == '\n' || cp == '\t'))) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "control character U+%04X", cp);
      return buf;
    }
    // Not characters at all, and the only ones beyond the controls that an
    // XML file (the AppStream metadata) cannot hold, even as a reference.
    if (cp == 0xFFFE || cp == 0xFFFF) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "noncharacter U+%04X", cp);
      return buf;
    }
    i += len;
  }
  return "";
}

// The package name and the install paths are read as more than text by the
// Debian install list (split on blanks, ${...} replaced by host variables, #
// starting a comment, globs with braces and backslashes that can spell "..")
// and by the %files list of the specs (blanks, quotes, globs): they may hold
// letters, digits, characters beyond ASCII and . _ - + @ % = : , ~ / only.
bool isPlainPath(std::string_view path) {
  static constexpr std::string_view kMarks = "._-+@%=:,~/";
  for (char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && u < 0x80 && kMarks.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// A file named relative to its directory (the download or build result
// directory, the source tree) that stays inside it. The name is also an
// argument of install(1) in every packaging file: it must not read as an
// option.
bool staysInside(std::string_view path) {
  if (path.empty()) return true;
  if (path.front() == '/' || path.front() == '-') return false;
  std::string clean = util::Clean(path);
  return clean != ".." && clean.rfind("../", 0) != 0;
}

// The install directory is appended to $pkgdir, %{buildroot} and the Debian
// package tree: it must start at their root and never climb out of it.
bool isInstallDir(std::string_view dir) {
  if (dir.empty()) return true;
  if (dir.front() != '/') return false;
  for (size_t i = 0; i <= dir.size();) {
    size_t slash = dir.find('/', i);
    if (slash == std::string_view::npos) slash = dir.size();
    if (dir.substr(i, slash - i) == "..") return false;
    i = slash + 1;
  }
  return true;
}

[[noreturn]] void fail(const std::string& message) { throw util::Fatal(message); }

// The value's fault as a message naming the field, if it has one.
void checkText(const std::string& field, const std::string& value, bool multiLine = false) {
  if (std::string why = textFault(value, multiLine); !why.empty()) fail("invalid " + field + ": " + why);
}

void checkArchName(const std::string& arch) {
  checkText("architecture name", arch);
  if (!isPathElement(arch)) fail("invalid architecture name: " + arch);
}

// Presence, the values' text and paths, the licence and the source and build
// rules: the checks every configuration went through first.
void checkBasics(const AppConfig& app, const LicenseListLoader& loadLicenses) {
  if (app.Package.Name.empty() || app.Package.Version.empty()) {
    fail("package.name and package.version required");
  }
  if (app.Architectures.empty()) fail("architectures required");
  if (app.Package.License.empty()) fail("package.license required");

  for (const std::string& arch : app.Architectures) checkArchName(arch);
  for (const auto& [arch, binary] : app.Source.Binaries) checkArchName(arch);
  checkText("package.name", app.Package.Name);
  // The name is also an argument of install(1) ("<name>.desktop").
  const std::string& name = app.Package.Name;
  if (!isPathElement(name) || !isPlainPath(name) || name.front() == '-') fail("invalid package.name: " + name);

  checkText("package.version", app.Package.Version);
  checkText("package.summary", app.Package.Summary);
  checkText("package.description", app.Package.Description, true);
  checkText("package.license", app.Package.License);
  checkText("package.homepage", app.Package.Homepage);
  checkText("maintainer.name", app.Maintainer.Name);
  checkText("maintainer.email", app.Maintainer.Email);
  checkText("install.binary", app.Install.Binary);
  checkText("install.dest", app.Install.Dest);
  checkText("install.icon", app.Install.Icon);
  const AppInstall& in = app.Install;
  if (!staysInside(in.Binary) || !isPlainPath(in.Binary)) fail("invalid install.binary: " + in.Binary);
  if (!isInstallDir(in.Dest) || !isPlainPath(in.Dest)) fail("invalid install.dest: " + in.Dest);
  if (!staysInside(in.Icon) || !isPlainPath(in.Icon)) fail("invalid install.icon: " + in.Icon);

  util::Result<license::SPDXList> list = loadLicenses();
  if (!list) fail(list.error());

  const bool binary = app.Source.Type == "binary";
  if (binary && app.Source.Binaries.empty()) fail("binary source requires source.binaries");
  if (binary && app.Build.Required) fail("binary source cannot be used with build.required=true");
  if (util::Error err = license::ValidateSPDXExpression(app.Package.License, *list)) fail(*err);
  if (!binary && !app.Build.Required) fail("source type requires build.required=true");
  if (!app.Build.Required) return;

  if (app.Build.PerArch.empty()) fail("build.per_arch required when build.required=true");
  for (const std::string& arch : app.Architectures) {
    auto entry = app.Build.PerArch.find(arch);
    if (entry == app.Build.PerArch.end()) fail("missing build.per_arch." + arch);
    if (entry->second.Cmd.empty()) fail("build.per_arch." + arch + ".cmd required");
    if (entry->second.Dist.empty()) fail("build.per_arch." + arch + ".dist required");
    checkText("build.per_arch." + arch + ".dist", entry->second.Dist);
  }
}

// What dpkg, rpmbuild, makepkg and flatpak-builder would refuse only after a
// whole build. These come after the basic checks, so a configuration failing
// both still gets the message it always got.
void checkPackagingRules(const AppConfig& app) {
  const AppPackage& pkg = app.Package;
  if (!IsPackageName(pkg.Name)) {
    fail("invalid package.name: " + pkg.Name +
         " (two or more of a-z, 0-9, \"+\", \"-\", \".\", starting with a letter or digit)");
  }
  if (!IsPackageVersion(pkg.Version)) {
    fail("invalid package.version: " + pkg.Version +
         " (must start with a digit and hold only letters, digits, \".\", \"+\" and \"~\")");
  }
  const AppInstall& in = app.Install;
  if (pkg.GUI && in.Icon.empty()) fail("install.icon required when package.gui=true");
  // A download for an architecture no package is made for is a mistake (a
  // misspelt key), not something to fetch and drop.
  for (const auto& [arch, binary] : app.Source.Binaries) {
    if (std::find(app.Architectures.begin(), app.Architectures.end(), arch) == app.Architectures.end()) {
      fail("source.binaries." + arch + " is not among architectures");
    }
  }
  if (in.Binary.empty()) fail("install.binary required");
  checkText("install.license_file", in.LicenseFile);
  if (!staysInside(in.LicenseFile) || !isPlainPath(in.LicenseFile)) {
    fail("invalid install.license_file: " + in.LicenseFile);
  }

  // Control characters are named before the value is quoted whole.
  const AppFlatpak& flatpak = app.Flatpak;
  checkText("flatpak.app_id", flatpak.AppID);
  if (!flatpak.AppID.empty() && !IsFlatpakAppID(flatpak.AppID)) {
    fail("invalid flatpak.app_id: " + flatpak.AppID +
         " (three or more dot-separated parts of letters, digits, \"_\" and \"-\", none starting with a digit)");
  }
  checkText("flatpak.runtime_version", flatpak.RuntimeVersion);
  if (!flatpak.RuntimeVersion.empty() && !IsRuntimeVersion(flatpak.RuntimeVersion)) {
    fail("invalid flatpak.runtime_version: " + flatpak.RuntimeVersion);
  }
  for (const std::string& arch : app.Architectures) {
    if (!IsArchName(arch)) fail("invalid architecture name: " + arch + " (letters, digits, \"_\" and \"-\" only)");
  }
}

// The files installed beside the executable: each taken from inside its
// directory (as the icon is) and installed at an absolute path of its own.
void checkInstallFiles(const AppInstall& in) {
  // Where the packaging files install the executable.
  const std::string binaryPath = util::Clean(in.Dest + "/" + in.Binary);
  std::map<std::string, size_t> installed;  // cleaned dest -> the first entry with it
  for (size_t i = 0; i < in.Files.size(); ++i) {
    const InstallFile& f = in.Files[i];
    const std::string field = "install.files[" + std::to_string(i) + "]";
    if (f.Source.empty()) fail(field + ".source required");
    if (f.Dest.empty()) fail(field + ".dest required");
    checkText(field + ".source", f.Source);
    checkText(field + ".dest", f.Dest);
    checkText(field + ".mode", f.Mode);
    // "." would be the whole directory, the output directory in it too.
    if (!staysInside(f.Source) || !isPlainPath(f.Source) || util::Clean(f.Source) == ".") {
      fail("invalid " + field + ".source: " + f.Source);
    }
    // A file's own path, never the root or a directory to put it in.
    const std::string dest = util::Clean(f.Dest);
    if (!isInstallDir(f.Dest) || !isPlainPath(f.Dest) || f.Dest.back() == '/' || dest == "/") {
      fail("invalid " + field + ".dest: " + f.Dest + " (an absolute path without \"..\")");
    }
    if (!f.Mode.empty() && !ParseFileMode(f.Mode)) {
      fail("invalid " + field + ".mode: " + f.Mode + " (octal permission bits such as 0644)");
    }
    if (auto [first, fresh] = installed.emplace(dest, i); !fresh) {
      fail(field + ".dest " + f.Dest + " is already installed by install.files[" + std::to_string(first->second) + "]");
    }
    if (dest == binaryPath) fail(field + ".dest " + f.Dest + " is where install.binary is installed");
  }
  // One entry inside another's directory would be installed twice (and
  // listed twice in a spec's %files), or clash with a file of that name.
  for (size_t j = 0; j < in.Files.size(); ++j) {
    const std::string field = "install.files[" + std::to_string(j) + "]";
    const std::string dest = util::Clean(in.Files[j].Dest);
    for (std::string up = util::Dir(dest); up != "/"; up = util::Dir(up)) {
      if (auto outer = installed.find(up); outer != installed.end()) {
        fail(field + ".dest " + in.Files[j].Dest + " lies inside install.files[" + std::to_string(outer->second) +
             "].dest");
      }
    }
    if (binaryPath.rfind(dest + "/", 0) == 0) {
      fail(field + ".dest " + in.Files[j].Dest + " holds the path install.binary is installed at");
    }
  }
}

void checkDepends(const PackageDepends& depends) {
  struct Family {
    const char* name;
    const std::vector<std::string>& values;
    bool (*allowed)(std::string_view);
    const char* what;
  };
  const Family families[] = {
      {"debian", depends.Debian, IsDebianDependency,
       "ASCII letters, digits, spaces and . + - ~ : ( ) < > = | [ ], one dependency per entry"},
      {"rpm", depends.RPM, IsRPMDependency, "ASCII letters, digits, spaces and . _ + - ~ : / ( ) < > ="},
      {"arch", depends.Arch, IsArchDependency, "ASCII letters, digits and @ . _ + - < > = :"},
  };
  for (const Family& family : families) {
    for (size_t i = 0; i < family.values.size(); ++i) {
      const std::string field = std::string("package.depends.") + family.name + "[" + std::to_string(i) + "]";
      const std::string& value = family.values[i];
      checkText(field, value);
      if (!family.allowed(value)) fail("invalid " + field + ": " + value + " (" + family.what + ")");
    }
  }
}

// The runtime and SDK name refs on flatpak-builder's command line and in the
// manifest; they are spelt like application IDs.
void checkFlatpakRefs(const AppFlatpak& flatpak) {
  const std::pair<const char*, const std::string&> refs[] = {{"flatpak.runtime", flatpak.Runtime},
                                                              {"flatpak.sdk", flatpak.SDK}};
  for (const auto& [field, value] : refs) {
    checkText(field, value);
    if (!value.empty() && !IsFlatpakAppID(value)) {
      fail("invalid " + std::string(field) + ": " + value +
           " (three or more dot-separated parts of letters, digits, \"_\" and \"-\", none starting with a digit)");
    }
  }
}

}  // namespace

void Validate(AppConfig app, const LicenseListLoader& loadLicenses) {
  checkBasics(app, loadLicenses);
  checkPackagingRules(app);
  checkInstallFiles(app.Install);
  checkDepends(app.Package.Depends);
  checkFlatpakRefs(app.Flatpak);
}

}  // namespace tessaloom::config
