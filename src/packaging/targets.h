// The packaging targets as one table. Each row is one packaging file: the
// command-line target that writes it, the family it belongs to (its
// vocabulary in vocab.cpp and its directory <output>/packaging/<family>/),
// its template, its path in that directory and how its permission bits are
// chosen. Rows are in generation order. A new file is a row, a template and
// a golden file; a family that names architectures, licences or directories
// differently from the plain vocabulary also gets a row in vocab.cpp.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "config/records.h"
#include "util/replace_file.h"

namespace tessaloom::packaging {

// How a packaging file's permission bits are chosen (all reduced by the umask).
enum class FileMode {
  kPlain,          // 0644 when new; a rewrite keeps the file's own bits
  kExecutable,     // always 0755: debian/rules, which dpkg-buildpackage runs, and
                   // debian/install, a dh-exec script that dh_install runs
};

// Whether a row is written for a configuration.
enum class When {
  kAlways,
  kGui,  // only when package.gui is true: the desktop entry, the AppStream metadata
};

struct PackagingFile {
  std::string_view target;  // "native" or "flatpak"
  std::string_view family;  // "fedora", "opensuse", "debian", "arch", "flatpak"
  std::string_view tmpl;    // name of a built-in template
  std::string_view file;    // under packaging/<family>/; "<name>" is the package name,
                            // "<app-id>" the application ID
  FileMode mode;
  When when = When::kAlways;
};

// Every row, in generation order.
std::span<const PackagingFile> PackagingFiles();
// Whether some row belongs to the command-line target (compared exactly).
bool IsTarget(std::string_view target);
// <OutputDir>/packaging/<family>/<file> for app.
std::string OutputPath(const PackagingFile& f, const config::AppConfig& app);
// The same below <OutputDir>: packaging/<family>/<file>.
std::string PathInOutput(const PackagingFile& f, const config::AppConfig& app);
// The bits a file of that mode gets.
util::WriteMode WriteModeOf(FileMode mode);
// Whether the row is written for app.
bool Writes(const PackagingFile& f, const config::AppConfig& app);

}  // namespace tessaloom::packaging
