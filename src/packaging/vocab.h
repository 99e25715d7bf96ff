// The vocabularies of the packaging families (the second column of
// targets.h): how each one names architectures and licences, and where it
// installs desktop entries and icons. They are rows of a table in vocab.cpp.
// Family names are compared exactly; any other name renames nothing and
// installs under /usr/share.
#pragma once
#include <string>
#include <string_view>

namespace tessaloom::packaging {

// The architecture name in the family's words ("amd64" is "x86_64" for
// Fedora, openSUSE, Arch and Flatpak; "x86_64" is "amd64" for Debian).
// Other names pass through.
std::string NormalizeArch(std::string_view family, std::string_view arch);
// The licence in the family's words: Arch Linux has its own short names,
// every other family takes the SPDX expression as written.
std::string normalizeLicense(std::string_view family, std::string_view license);
// An SPDX identifier in the Arch Linux vocabulary; "custom" when it has none.
std::string archLicense(std::string_view license);
// Where the family installs desktop entries.
std::string desktopDir(std::string_view family);
// Where the family installs the 128x128 application icon.
std::string iconDir(std::string_view family);

}  // namespace tessaloom::packaging
