// Family vocabularies (see vocab.h): one row per family that names things
// its own way; every other name gets the plain row.
#include "packaging/vocab.h"

#include <span>

namespace tessaloom::packaging {

namespace {

// One renaming of an architecture name: from is matched exactly against the name given, and to is
// what replaces it.
struct Rename {
  std::string_view from, to;
};

// The two tables are inverses of each other, so a name already in a family's spelling passes
// through unchanged: "x86_64" stays "x86_64" for Fedora, since only "amd64" is listed there.
constexpr Rename kRpmArches[] = {{"amd64", "x86_64"}, {"arm64", "aarch64"}};
constexpr Rename kDebianArches[] = {{"x86_64", "amd64"}, {"aarch64", "arm64"}};
constexpr std::string_view kUsrDesktop = "/usr/share/applications";
constexpr std::string_view kUsrIcons = "/usr/share/icons/hicolor";

struct Vocabulary {
  std::string_view family;
  std::span<const Rename> arches;  // names not listed pass through
  std::string_view desktopDir;
  std::string_view iconTheme;  // the hicolor theme's directory
};

// Rows are matched by exact, case-sensitive comparison, so "Debian" finds no row and gets kPlain.
constexpr Vocabulary kVocabularies[] = {
    {"fedora", kRpmArches, kUsrDesktop, kUsrIcons},
    {"opensuse", kRpmArches, kUsrDesktop, kUsrIcons},
    {"debian", kDebianArches, kUsrDesktop, kUsrIcons},
    {"arch", kRpmArches, kUsrDesktop, kUsrIcons},
    {"flatpak", kRpmArches, "/app/share/applications", "/app/share/icons/hicolor"},
};
// Returned when no row of kVocabularies matches: its empty arches table renames nothing, and it
// installs under /usr/share.
constexpr Vocabulary kPlain = {"", {}, kUsrDesktop, kUsrIcons};

// A linear scan where the first matching row wins; the reference points into static tables, so it
// stays valid for the whole program.
const Vocabulary& vocabularyOf(std::string_view family) {
  for (const Vocabulary& v : kVocabularies) {
    if (v.family == family) return v;
  }
  return kPlain;
}

// Returns a pointer into the constexpr table, valid for the program, or nullptr when the name has
// no entry, which callers read as "keep the name".
const std::string_view* renamed(std::span<const Rename> table, std::string_view name) {
  for (const Rename& r : table) {
    if (r.from == name) return &r.to;
  }
  return nullptr;
}

}  // namespace

// Worked example: ("debian", "x86_64") finds the entry and gives "amd64"; ("fedora", "riscv64")
// finds none and gives "riscv64" unchanged.
std::string NormalizeArch(std::string_view family, std::string_view arch) {
  const std::string_view* to = renamed(vocabularyOf(family).arches, arch);
  return std::string(to ? *to : arch);
}

std::string normalizeLicense(std::string_view, std::string_view license) { return std::string(license); }

std::string desktopDir(std::string_view family) { return std::string(vocabularyOf(family).desktopDir); }

// The size is not checked: ("flatpak", "48x48") gives "/app/share/icons/hicolor/48x48/apps".
std::string iconDir(std::string_view family, std::string_view size) {
  return std::string(vocabularyOf(family).iconTheme) + "/" + std::string(size) + "/apps";
}

}  // namespace tessaloom::packaging
