// Family vocabularies (see vocab.h): one row per family that names things
// its own way; every other name gets the plain row.
#include "packaging/vocab.h"

#include <span>

namespace tessaloom::packaging {

namespace {

struct Rename {
  std::string_view from, to;
};

constexpr Rename kRpmArches[] = {{"amd64", "x86_64"}, {"arm64", "aarch64"}};
constexpr Rename kDebianArches[] = {{"x86_64", "amd64"}, {"aarch64", "arm64"}};
constexpr Rename kArchLicenses[] = {
    {"MIT", "MIT"},           {"Apache-2.0", "Apache"},       {"GPL-2.0-only", "GPL2"},
    {"GPL-2.0-or-later", "GPL2"}, {"GPL-3.0-only", "GPL3"},   {"GPL-3.0-or-later", "GPL3"},
    {"BSD-2-Clause", "BSD"},  {"BSD-3-Clause", "BSD"},
};

constexpr std::string_view kUsrDesktop = "/usr/share/applications";
constexpr std::string_view kUsrIcons = "/usr/share/icons/hicolor/128x128/apps";

struct Vocabulary {
  std::string_view family;
  std::span<const Rename> arches;  // names not listed pass through
  // Empty: the SPDX expression as written. Otherwise the family's own
  // names, and "custom" for every licence not listed.
  std::span<const Rename> licenses;
  std::string_view desktopDir;
  std::string_view iconDir;
};

constexpr Vocabulary kVocabularies[] = {
    {"fedora", kRpmArches, {}, kUsrDesktop, kUsrIcons},
    {"opensuse", kRpmArches, {}, kUsrDesktop, kUsrIcons},
    {"debian", kDebianArches, {}, kUsrDesktop, kUsrIcons},
    {"arch", kRpmArches, kArchLicenses, kUsrDesktop, kUsrIcons},
    {"flatpak", kRpmArches, {}, "/app/share/applications", "/app/share/icons/hicolor/128x128/apps"},
};
constexpr Vocabulary kPlain = {"", {}, {}, kUsrDesktop, kUsrIcons};

const Vocabulary& vocabularyOf(std::string_view family) {
  for (const Vocabulary& v : kVocabularies) {
    if (v.family == family) return v;
  }
  return kPlain;
}

const std::string_view* renamed(std::span<const Rename> table, std::string_view name) {
  for (const Rename& r : table) {
    if (r.from == name) return &r.to;
  }
  return nullptr;
}

}  // namespace

std::string NormalizeArch(std::string_view family, std::string_view arch) {
  const std::string_view* to = renamed(vocabularyOf(family).arches, arch);
  return std::string(to ? *to : arch);
}

std::string normalizeLicense(std::string_view family, std::string_view license) {
  std::span<const Rename> own = vocabularyOf(family).licenses;
  if (own.empty()) return std::string(license);
  const std::string_view* to = renamed(own, license);
  return std::string(to ? *to : "custom");
}

std::string archLicense(std::string_view license) { return normalizeLicense("arch", license); }

std::string desktopDir(std::string_view family) { return std::string(vocabularyOf(family).desktopDir); }

std::string iconDir(std::string_view family) { return std::string(vocabularyOf(family).iconDir); }

}  // namespace tessaloom::packaging
