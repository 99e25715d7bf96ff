// Icon kinds and sizes from their first bytes (see icon.h).
#include "packaging/icon.h"

namespace tessaloom::packaging {

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

uint32_t bigEndian32(std::string_view s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// The signature, then the header chunk: length 13, "IHDR", width, height,
// each dimension between 1 and 2^31-1.
IconImage sniffPng(std::string_view head) {
  if (head.size() < 24 || head.substr(0, 8) != kPngSignature) return {};
  if (bigEndian32(head, 8) != 13 || head.substr(12, 4) != "IHDR") return {};
  const uint32_t w = bigEndian32(head, 16), h = bigEndian32(head, 20);
  if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return {};
  return {IconImage::Kind::kPng, w, h};
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

void skipSpace(std::string_view& s) {
  while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\r' || s[0] == '\n')) s.remove_prefix(1);
}

// Drops s up to and including end; false when end is not there.
bool skipPast(std::string_view& s, std::string_view end) {
  size_t at = s.find(end);
  if (at == std::string_view::npos) return false;
  s.remove_prefix(at + end.size());
  return true;
}

bool isSvg(std::string_view s) {
  if (startsWith(s, "\xEF\xBB\xBF")) s.remove_prefix(3);
  for (;;) {
    skipSpace(s);
    if (startsWith(s, "<?")) {
      if (!skipPast(s, "?>")) return false;
    } else if (startsWith(s, "<!--")) {
      if (!skipPast(s, "-->")) return false;
    } else if (startsWith(s, "<!DOCTYPE") || startsWith(s, "<!doctype")) {
      if (!skipPast(s, ">")) return false;
    } else {
      break;
    }
  }
  if (!startsWith(s, "<svg")) return false;
  // "<svg" must be the whole element name (not "<svgfoo").
  if (s.size() == 4) return false;
  const char c = s[4];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

}  // namespace

IconImage SniffIcon(std::string_view head) {
  if (IconImage png = sniffPng(head); png.kind != IconImage::Kind::kNone) return png;
  if (isSvg(head)) return {IconImage::Kind::kSvg, 0, 0};
  return {};
}

std::string IconSizeDir(const IconImage& image) {
  switch (image.kind) {
    case IconImage::Kind::kPng: return std::to_string(image.width) + "x" + std::to_string(image.height);
    case IconImage::Kind::kSvg: return "scalable";
    case IconImage::Kind::kNone: break;
  }
  return "";
}

std::string_view IconExtension(const IconImage& image) {
  return image.kind == IconImage::Kind::kSvg ? "svg" : "png";
}

}  // namespace tessaloom::packaging
