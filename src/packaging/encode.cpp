// Value encoders for the packaging formats (see encode.h).
#include "packaging/encode.h"

#include <cstdio>

namespace tessaloom::packaging {

// Walks unsigned bytes, so bytes of 0x80 and above, such as UTF-8 text, fail the control test and
// pass through unchanged.
std::string jsonText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string xmlText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string shellDoubleQuoted(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // Each of the four characters still special inside double quotes gets a backslash: a$b`c
    // becomes a\$b\`c.
    if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out;
}

std::string shellSingleQuoted(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and reopens it: it's becomes it'\''s inside the
      // surrounding quotes.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out;
}

std::string shellWord(std::string_view s) {
  static constexpr std::string_view kSafe = "@%+=:,./_-";
  // An empty word starts as not plain, so it becomes '' and still counts as one argument.
  bool plain = !s.empty();
  for (char c : s) {
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum && kSafe.find(c) == std::string_view::npos) {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(s);
  // "a b" becomes 'a b', and "x'y" becomes 'x'\''y'.
  return "'" + shellSingleQuoted(s) + "'";
}

std::string rpmText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

namespace {

size_t codePoints(std::string_view s) {
  size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" counts as one.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// One line filled word by word (words are what lies between single
// blanks, so runs of blanks stay as they are) up to width.
void wrapLine(std::string_view line, size_t width, std::string& out) {
  // A line within the width is copied as it is, keeping its blanks exactly.
  if (codePoints(line) <= width) {
    out += line;
    return;
  }
  size_t column = 0;
  // n counts words, so the first word is never preceded by a break. For width 10, "aaa bbb ccc"
  // gives "aaa bbb" at column 7; ccc would reach 11, so it starts a new line.
  for (size_t i = 0, n = 0; i <= line.size(); ++n) {
    size_t blank = line.find(' ', i);
    if (blank == std::string_view::npos) blank = line.size();
    const std::string_view word = line.substr(i, blank - i);
    const size_t w = codePoints(word);
    // An empty word between two blanks still costs one column for its separator.
    if (n > 0 && column + 1 + w <= width) {
      out += ' ';
      column += 1 + w;
    } else if (n > 0) {
      out += '\n';
      column = w;
    } else {
      column = w;
    }
    out += word;
    i = blank + 1;
  }
}

}  // namespace

std::string wrapLines(std::string_view s, size_t width) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i <= s.size();) {
    size_t end = s.find('\n', i);
    if (end == std::string_view::npos) end = s.size();
    wrapLine(s.substr(i, end - i), width, out);
    // A newline is written back only where the input had one, so a trailing newline survives and
    // none is added.
    if (end < s.size()) out += '\n';
    i = end + 1;
  }
  return out;
}

std::string rpmBodyText(std::string_view s) {
  static constexpr std::string_view kZeroWidthSpace = "\u200b";
  std::string out;
  out.reserve(s.size());
  bool lineStart = true;  // only blanks since the start of the line
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Only the first non-blank byte of a line is checked, and the leading blanks stay ahead of the
    // inserted space: "  %x" becomes two blanks, U+200B, then "%%x".
    if (lineStart && c != '\n' && std::string_view(" \t\v\f\r").find(c) == std::string_view::npos) {
      // A line that starts with a zero-width space gets one more, so that
      // taking one away always gives the text back.
      if (c == '%' || c == '#' || s.substr(i).starts_with(kZeroWidthSpace)) out += kZeroWidthSpace;
      lineStart = false;
    }
    if (c == '\n') lineStart = true;
    out += c;
    // % is doubled at every position, not only at the start of a line.
    if (c == '%') out += '%';
  }
  return out;
}

std::string controlText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t start = 0;
  bool first = true;
  for (;;) {
    size_t nl = s.find('\n', start);
    std::string_view line = s.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (first) {
      out += line;
    } else {
      // A line of blanks would end the paragraph: it is an empty line too.
      bool blank = line.find_first_not_of(" \t\r") == std::string_view::npos;
      // "a\n\nb" becomes "a\n .\n b". A line holding only a carriage return counts as blank too.
      out += blank ? std::string_view("\n .") : std::string_view("\n ");
      if (!blank) out += line;
    }
    first = false;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string controlBodyText(std::string_view s) {
  std::string_view first = s.substr(0, s.find('\n'));
  // When the first line is empty or only blanks, those blanks are dropped and "." is written in
  // their place. The rest is encoded from the newline on, so "\nfoo" gives ".\n foo".
  if (s.empty() || first.find_first_not_of(" \t\r") != std::string_view::npos) return controlText(s);
  return "." + controlText(s.substr(first.size()));
}

namespace {

// The string escapes of a desktop entry value; inside marks a character
// that is neither first nor last.
void appendDesktop(std::string& out, char c, bool inside) {
  switch (c) {
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    case '\r': out += "\\r"; break;
    // A space inside the value is kept as it is. At either end it becomes \s; a one-character " "
    // counts as an end.
    case ' ': out += inside ? " " : "\\s"; break;
    default: out += c;
  }
}

}  // namespace

std::string desktopText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) appendDesktop(out, s[i], i > 0 && i + 1 < s.size());
  return out;
}

std::string desktopList(const std::vector<std::string>& items) {
  std::string out;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k) out += ';';
    const std::string& s = items[k];
    for (size_t i = 0; i < s.size(); ++i) {
      // The backslash goes before the separator, so {"a;b", "c"} gives a\;b;c.
      if (s[i] == ';') out += '\\';
      appendDesktop(out, s[i], i > 0 && i + 1 < s.size());
    }
  }
  return out;
}

std::string desktopExec(std::string_view dir, std::string_view file) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string arg = dir.empty() ? std::string(file) : std::string(dir) + "/" + std::string(file);
  // The path is quoted only when it needs to be, so a plain path such as /usr/bin/tool stays bare.
  if (arg.find_first_of(kReserved) != std::string::npos) arg = "\"" + shellDoubleQuoted(arg) + "\"";
  std::string fieldCodes;
  for (char c : arg) {
    fieldCodes += c;
    if (c == '%') fieldCodes += '%';
  }
  // desktopText escapes on top of the shell quoting, so each backslash added by shellDoubleQuoted
  // is written twice in the file.
  return desktopText(fieldCodes);
}


bool isShellName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace tessaloom::packaging
