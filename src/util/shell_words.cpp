// Quoting a command line for display (see shell_words.h).
#include "util/shell_words.h"

#include <cstdio>

#include "util/utf8.h"

namespace tessaloom::util {
namespace {

// Only these characters leave a word bare; anything else sends it to single quotes or $'...'.
bool plainChar(char c) {
  static constexpr std::string_view kSafe = "@%+=:,./_-";
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         kSafe.find(c) != std::string_view::npos;
}

// Whether a terminal shows s as its own characters: valid UTF-8 without C0
// or C1 controls or DEL.
bool shownAsIs(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned cp = 0;
    size_t len = DecodeUTF8(s, i, cp);
    // DecodeUTF8 returning 0 marks an invalid sequence, which is refused like a control.
    if (len == 0 || cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0)) return false;
    i += len;
  }
  return true;
}

// s inside $'...': bytes, so the word is the same whatever bash's locale.
std::string ansiC(std::string_view s) {
  std::string out = "$'";
  char hex[8];
  for (size_t i = 0; i < s.size();) {
    unsigned cp = 0;
    size_t len = DecodeUTF8(s, i, cp);
    const bool control = len == 0 || cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0);
    if (!control) {
      if (cp == '\\' || cp == '\'') out += '\\';
      // Printable code points are copied as their own bytes; only backslash and quote need a
      // backslash inside $'...'.
      out.append(s.substr(i, len));
      i += len;
      continue;
    }
    const bool stray = len == 0;
    // A stray byte decodes to length 0; taking it as one byte keeps the loop moving and writes it
    // as \xNN.
    if (stray) len = 1;
    if (!stray && cp == '\t') {
      out += "\\t";
    } else if (!stray && cp == '\n') {
      out += "\\n";
    } else if (!stray && cp == '\r') {
      out += "\\r";
    } else {
      // A C1 control is written byte by byte: U+0085 (c2 85) gives \xc2\x85.
      for (size_t k = 0; k < len; ++k) {
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(s[i + k]));
        out += hex;
      }
    }
    i += len;
  }
  return out + "'";
}

}  // namespace

std::string ShellWord(std::string_view w) {
  // An empty word is never plain, so it ends up as ''.
  bool plain = !w.empty();
  for (char c : w) plain = plain && plainChar(c);
  if (plain) return std::string(w);
  if (!shownAsIs(w)) return ansiC(w);
  std::string out = "'";
  for (char c : w) {
    if (c == '\'') {
      // A quote cannot appear inside '...': it is closed, an escaped quote added, then reopened,
      // so it's gives 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string ShellWords(const std::vector<std::string>& argv) {
  std::string out;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) out += ' ';
    // Left bare, FOO=bar would be an assignment; it holds only plain characters, so 'FOO=bar'
    // needs nothing more.
    if (i == 0 && !argv[0].empty() && argv[0].find('=') != std::string::npos && ShellWord(argv[0]) == argv[0]) {
      out += "'" + argv[0] + "'";
    } else {
      out += ShellWord(argv[i]);
    }
  }
  return out;
}

}  // namespace tessaloom::util
