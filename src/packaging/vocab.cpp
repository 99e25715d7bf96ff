// Target vocabularies (see vocab.h): small fixed tables.
#include "packaging/vocab.h"

namespace tessaloom::packaging {

namespace {

bool rpmLike(std::string_view target) {
  return target == "arch" || target == "fedora" || target == "flatpak" || target == "opensuse";
}

}  // namespace

std::string NormalizeArch(std::string_view target, std::string_view arch) {
  if (rpmLike(target)) {
    if (arch == "amd64") return "x86_64";
    if (arch == "arm64") return "aarch64";
  } else if (target == "debian") {
    if (arch == "x86_64") return "amd64";
    if (arch == "aarch64") return "arm64";
  }
  return std::string(arch);
}

std::string normalizeLicense(std::string_view target, std::string_view license) {
  if (target == "arch") return archLicense(license);
  return std::string(license);
}

std::string archLicense(std::string_view license) {
  static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
      {"MIT", "MIT"},           {"Apache-2.0", "Apache"},      {"GPL-2.0-only", "GPL2"},
      {"GPL-2.0-or-later", "GPL2"}, {"GPL-3.0-only", "GPL3"}, {"GPL-3.0-or-later", "GPL3"},
      {"BSD-2-Clause", "BSD"},  {"BSD-3-Clause", "BSD"},
  };
  for (const auto& [spdx, arch] : kTable) {
    if (license == spdx) return std::string(arch);
  }
  return "custom";
}

std::string desktopDir(std::string_view target) {
  return target == "flatpak" ? "/app/share/applications" : "/usr/share/applications";
}

std::string iconDir(std::string_view target) {
  return target == "flatpak" ? "/app/share/icons/hicolor/128x128/apps"
                             : "/usr/share/icons/hicolor/128x128/apps";
}

}  // namespace tessaloom::packaging
