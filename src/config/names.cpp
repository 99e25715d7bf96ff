// Character-class checks of names and versions (see names.h). Plain ASCII
// tests: the locale must not widen what "letter" means.
#include "config/names.h"

namespace tessaloom::config {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isLetter(char c) { return isLower(c) || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isLetter(c) || isDigit(c); }

// Whether every character of s is alphanumeric (lower case only when
// lowerOnly) or one of marks.
bool onlyOf(std::string_view s, std::string_view marks, bool lowerOnly = false) {
  for (char c : s) {
    const bool alnum = lowerOnly ? isLower(c) || isDigit(c) : isAlnum(c);
    if (!alnum && marks.find(c) == std::string_view::npos) return false;
  }
  return true;
}

constexpr size_t kMaxAppIDBytes = 255;

// Not empty, not only blanks, and only of alphanumerics and marks.
bool isDependency(std::string_view s, std::string_view marks) {
  return s.find_first_not_of(' ') != std::string_view::npos && onlyOf(s, marks);
}

}  // namespace

bool IsPackageName(std::string_view name) {
  return name.size() >= 2 && (isLower(name.front()) || isDigit(name.front())) && onlyOf(name, "+-.", true);
}

bool IsPackageVersion(std::string_view version) {
  return !version.empty() && isDigit(version.front()) && onlyOf(version, ".+~");
}

bool IsFlatpakAppID(std::string_view id) {
  if (id.size() > kMaxAppIDBytes) return false;
  size_t parts = 0;
  for (size_t i = 0; i <= id.size();) {
    size_t dot = id.find('.', i);
    if (dot == std::string_view::npos) dot = id.size();
    const std::string_view part = id.substr(i, dot - i);
    if (part.empty() || isDigit(part.front()) || !onlyOf(part, "_-")) return false;
    ++parts;
    i = dot + 1;
  }
  return parts >= 3;
}

bool IsRuntimeVersion(std::string_view version) {
  return !version.empty() && version.front() != '-' && onlyOf(version, "._-");
}

bool IsArchName(std::string_view arch) {
  return !arch.empty() && arch.front() != '-' && onlyOf(arch, "_-");
}

std::optional<unsigned> ParseFileMode(std::string_view mode) {
  if (mode.size() != 3 && mode.size() != 4) return std::nullopt;
  unsigned bits = 0;
  for (char c : mode) {
    if (c < '0' || c > '7') return std::nullopt;
    bits = bits * 8 + static_cast<unsigned>(c - '0');
  }
  if (bits > 0777) return std::nullopt;
  return bits;
}

bool IsDebianDependency(std::string_view dependency) { return isDependency(dependency, ".+-~:()<>=|[] "); }

bool IsRPMDependency(std::string_view dependency) { return isDependency(dependency, "._+-~:/()<>= "); }

bool IsArchDependency(std::string_view dependency) { return isDependency(dependency, "@._+-<>=:"); }

}  // namespace tessaloom::config
