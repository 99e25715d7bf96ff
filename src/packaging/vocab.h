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
// The licence in the family's words: every family, Arch Linux included,
// takes the SPDX expression as written.
std::string normalizeLicense(std::string_view family, std::string_view license);
// Where the family installs desktop entries.
std::string desktopDir(std::string_view family);
// Where the family installs an application icon of that size ("48x48",
// "scalable").
std::string iconDir(std::string_view family, std::string_view size = "128x128");

}  // namespace tessaloom::packaging
