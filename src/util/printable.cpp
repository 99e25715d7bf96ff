// Escaping for messages (see printable.h).
#include "util/printable.h"

#include <cstdio>

#include "util/utf8.h"

namespace tessaloom::util {

std::string Printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  char hex[8];
  for (size_t i = 0; i < s.size();) {
    unsigned cp = 0;
    size_t len = DecodeUTF8(s, i, cp);
    // An undecodable byte is escaped by itself and decoding resumes at the next byte, so a broken
    // sequence cannot swallow the valid text after it.
    if (len == 0) {
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(s[i]));
      out += hex;
      ++i;
      continue;
    }
    if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0x20 || cp == 0x7f) {
      std::snprintf(hex, sizeof hex, "\\x%02x", cp);
      out += hex;
    } else if (cp >= 0x80 && cp < 0xa0) {
      std::snprintf(hex, sizeof hex, "\\u%04x", cp);
      out += hex;
    } else {
      // A printable code point is copied as its original bytes, not re-encoded.
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace tessaloom::util
