// What kind of image an application icon is, read from its first bytes: the
// icon theme directory it goes to depends on it (hicolor/<W>x<H>/apps for a
// PNG of that size, hicolor/scalable/apps for an SVG).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaloom::packaging {

struct IconImage {
  enum class Kind { kNone, kPng, kSvg };
  Kind kind = Kind::kNone;
  uint32_t width = 0, height = 0;  // a PNG's, from its header
};

// How many leading bytes SniffIcon needs at most.
constexpr size_t kIconSniffBytes = 4096;

// The image the leading bytes of a file show: a PNG with a well-formed
// header chunk of non-zero size, or an SVG document (a text whose first
// markup, after an XML declaration, comments or a doctype, is an svg
// element). Anything else is kNone.
IconImage SniffIcon(std::string_view head);

// The hicolor directory name of the image: "48x48", "scalable"; "" for kNone.
std::string IconSizeDir(const IconImage& image);

// The file name extension the icon is installed with: "png", "svg".
std::string_view IconExtension(const IconImage& image);

}  // namespace tessaloom::packaging
