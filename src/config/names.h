// The spellings the packaging tools accept for names and versions. Each
// refuses its own way and only after a whole build (dpkg-source, rpmbuild,
// makepkg, flatpak-builder), so validation checks them all up front.
#pragma once
#include <array>
#include <string_view>

namespace tessaloom::config {

// The source types source::Prepare fetches (any other ends generate with
// "unsupported source type"); the schemas list them.
inline constexpr std::array<std::string_view, 6> kSourceTypes = {"local", "git", "github", "gitlab", "tarball", "binary"};

// A package name every family takes: two or more of a-z, 0-9, "+", "-", ".",
// starting with a letter or digit (Debian's rule, the strictest of them).
bool IsPackageName(std::string_view name);

// A version every family takes: starts with a digit, then ASCII letters,
// digits, ".", "+" and "~" only. "-" and ":" would split it into Debian
// revision and epoch, rpm refuses "-" and "/", and dpkg refuses "_".
bool IsPackageVersion(std::string_view version);

// A Flatpak application ID: three or more dot-separated parts of ASCII
// letters, digits, "_" and "-", none empty or starting with a digit, at most
// 255 bytes in all (D-Bus names, which the ID doubles as).
bool IsFlatpakAppID(std::string_view id);

// A Flatpak runtime branch: one or more of ASCII letters, digits, ".", "_",
// "-", not starting with "-" (it ends up in ref names and on command lines).
bool IsRuntimeVersion(std::string_view version);

// An architecture name: one or more of ASCII letters, digits, "_" and "-",
// not starting with "-". It names directories, PKGBUILD arrays
// (source_<arch>), rpm's ExclusiveArch list and dh-exec's substitutions;
// every distribution's own names (amd64, x86_64, armhf, hurd-i386) fit.
bool IsArchName(std::string_view arch);

}  // namespace tessaloom::config
