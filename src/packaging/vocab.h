// The vocabularies of the packaging targets: how each one names
// architectures and licences, and where it installs desktop entries and
// icons. Target names are compared exactly; unknown names map nothing.
#pragma once
#include <string>
#include <string_view>

namespace tessaloom::packaging {

// The architecture name to use for the target ("amd64" is "x86_64" for RPM,
// Arch and Flatpak; "x86_64" is "amd64" for Debian). Other names pass through.
std::string NormalizeArch(std::string_view target, std::string_view arch);
// The licence for the target: Arch Linux has its own short names, every
// other target takes the SPDX expression as written.
std::string normalizeLicense(std::string_view target, std::string_view license);
// An SPDX identifier in the Arch Linux vocabulary; "custom" when it has none.
std::string archLicense(std::string_view license);
// Where the target installs desktop entries.
std::string desktopDir(std::string_view target);
// Where the target installs the 128x128 application icon.
std::string iconDir(std::string_view target);

}  // namespace tessaloom::packaging
