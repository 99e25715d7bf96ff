// The spellings the packaging tools accept for names and versions. Each
// refuses its own way and only after a whole build (dpkg-source, rpmbuild,
// makepkg, flatpak-builder), so validation checks them all up front.
#pragma once
#include <array>
#include <optional>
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

// A file mode as install(1) -m takes it: 3 or 4 octal digits, at most 0777
// (no set-ID or sticky bit). Its bits, or none when it is not one.
std::optional<unsigned> ParseFileMode(std::string_view mode);

// One dependency in a family's own expression, holding only the characters
// that expression needs (and something besides blanks), since it goes
// verbatim into a Debian control field (where "," would add another), an RPM
// spec line (where "%" expands macros, %(...) even runs a shell) or a
// PKGBUILD array entry.
//   Debian: ASCII letters, digits, spaces and . + - ~ : ( ) < > = | [ ]
//   RPM:    ASCII letters, digits, spaces and . _ + - ~ : / ( ) < > =
//   Arch:   ASCII letters, digits and @ . _ + - < > = :
bool IsDebianDependency(std::string_view dependency);
bool IsRPMDependency(std::string_view dependency);
bool IsArchDependency(std::string_view dependency);

}  // namespace tessaloom::config
