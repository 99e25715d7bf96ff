// Decoding one UTF-8 sequence, for the places that must tell valid text
// from stray bytes (YAML reading and writing, quoting flag values).
#pragma once
#include <cstddef>
#include <string_view>

namespace tessaloom::util {

// The length of the valid UTF-8 sequence at s[i] with its code point in cp,
// or 0 when the bytes there form none (overlong forms, surrogates and code
// points beyond U+10FFFF are not valid).
inline size_t DecodeUTF8(std::string_view s, size_t i, unsigned& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace tessaloom::util
